#pragma once
// What the fenpix end-to-end tests share: fenpix run in a test's folder, and the
// sample maker run there.
#include <string>
#include <vector>
#include "support/run_program.h"
#include "support/temp_dir.h"

// The built fenpix with `args`, in the test's folder.
inline run_result fenpix(const temp_dir& dir, const std::vector<std::string>& args)
{
    run_options o;
    o.binary = FENPIX_BINARY;
    o.font_in_folder = false;
    return run_fenview(dir.root(), args, o);
}

// The built sample maker with `args` (the folder to make, and its options).
inline run_result make_samples(const temp_dir& dir, const std::vector<std::string>& args)
{
    run_options o;
    o.binary = MAKE_SAMPLES_BINARY;
    o.font_in_folder = false;
    return run_fenview(dir.root(), args, o);
}
