#pragma once
#include <cstddef>
#include "util/boolean.h"

// Asks before a file is replaced: TRUE to write to the name now in `filename`
// (it did not exist, or the user agreed), FALSE when the user cancelled with Esc.
// On N the user types another name, which is copied into `filename`. Asks on the
// graphics screen while `display` is set, else on the console.
boolean overwrite(char* filename, size_t filename_size);
