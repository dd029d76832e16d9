// The program as `cmake --install` lays it out in a staging folder (DESTDIR), run
// from an empty folder: its font found from its own folder, the palette beside
// the picture; and the manual page and the completion it brings along.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "driver_fixtures.h"
#include "support/run_program.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"

using namespace driver_fixtures;
namespace fs = std::filesystem;

namespace {

TEST(Install, IntoAStagingFolderAndRunFromAnywhere)
{
    temp_dir stage;
    const std::string root = stage.path("root");
    ASSERT_EQ(install_build(root, stage.path("install.log")), 0) << stage.read_text("install.log");
    for (const char* file : {"usr/bin/fenview", "usr/share/fenview/smalthin.fnt", "usr/share/man/man1/fenview.1",
                             "usr/share/bash-completion/completions/fenview"})
        EXPECT_TRUE(fs::is_regular_file(root + "/" + file)) << file;
    EXPECT_EQ(fs::file_size(root + "/usr/share/fenview/smalthin.fnt"), fs::file_size(built_font_path()));

    // A game folder somewhere else, and an empty folder to run in.
    const std::string samples = std::string(FENVIEW_BUILD_DIR) + "/samples";
    fs::create_directories(stage.path("game"));
    fs::copy_file(samples + "/SAMPLE.CIF", stage.path("game/SAMPLE.CIF"));
    fs::copy_file(samples + "/MAP.PAL", stage.path("game/MAP.PAL"));
    fs::create_directories(stage.path("empty"));
    run_options o = keys_only(std::string(20, '\r'));
    o.font_in_folder = false;
    o.binary = root + "/usr/bin/fenview";
    const run_result r = run_fenview(stage.path("empty"), {stage.path("game/SAMPLE.CIF"), "/N"}, o);
    EXPECT_EQ(r.status, exit_done) << r.out;
    EXPECT_TRUE(ends_with(r.out, "Heap OK\n\n")) << r.out;
    EXPECT_TRUE(fs::is_empty(stage.path("empty")));

    if (on_path("bash")) {
        const std::string check = "bash -n '" + root + "/usr/share/bash-completion/completions/fenview'";
        EXPECT_EQ(std::system(check.c_str()), 0) << "the completion is not valid bash";
    }
    if (!on_path("man"))
        GTEST_SKIP() << "man is not installed: the page is not rendered";
    const std::string page = stage.path("page.txt");
    const std::string man = "MANWIDTH=80 man -l '" + root + "/usr/share/man/man1/fenview.1' >'" + page + "' 2>&1";
    ASSERT_EQ(std::system(man.c_str()), 0);
    const std::string text = stage.read_text("page.txt");
    for (const char* section : {"NAME", "SYNOPSIS", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS"})
        EXPECT_NE(text.find(section), std::string::npos) << section << "\n" << text;
    EXPECT_EQ(text.find("warning"), std::string::npos) << text;
}

}  // namespace
