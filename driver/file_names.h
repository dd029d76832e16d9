#pragma once
// The parts of a file name that the driver changes. The folders of a name end at
// its last '/' or '\'; its extension starts at the last '.' after them, so a dot
// in a folder name ("./PICS/A", "OLD.DIR\A") is never taken for one.
#include <cstddef>
#include "platform/process/boolean.h"

// Where the file name starts: just after the last '/' or '\', else 0.
size_t file_name_start(const char* name);
// Where the extension's '.' stands, or the length of the name when it has none.
size_t extension_start(const char* name);
// out = name with the text after its extension's '.' replaced by `extension`, or
// name, '.' and `extension` when it has none. FALSE, with `out` unchanged, when
// that would not fit `out_size` bytes. `out` may be `name` itself.
boolean replace_extension(char* out, size_t out_size, const char* name, const char* extension);
