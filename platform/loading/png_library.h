#pragma once
// libpng, loaded with dlopen when the first snapshot is written rather than
// linked into the program: only runs with FENVIEW_SNAPSHOT need it, and a start
// without it (and zlib) is a little quicker.
//
// Include this instead of <png.h>: the png_ calls of the snapshot writer then go
// through the table of functions found in the library. A new png call goes in
// both lists below; until it does, the program does not link.
#include <png.h>

#define FENVIEW_PNG_FUNCTIONS(X)                                                                    \
    X(create_write_struct) X(create_info_struct) X(destroy_write_struct) X(set_longjmp_fn) X(init_io) \
    X(set_IHDR) X(set_PLTE) X(write_info) X(write_row) X(write_end)

struct png_functions {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument is pasted into names
#define FENVIEW_PNG_ENTRY(name) decltype(&::png_##name) name;
    FENVIEW_PNG_FUNCTIONS(FENVIEW_PNG_ENTRY)
#undef FENVIEW_PNG_ENTRY
};

// The table; every entry is null until load_png() succeeded.
extern png_functions png_library;

// Loads libpng the first time; true when the library and every function were
// found. The library stays loaded to the end of the process.
bool load_png();
// Why the last load_png failed: the loader's own message (dlerror); empty when it did not.
const char* png_load_error();

#ifndef FENVIEW_PNG_LIBRARY_ITSELF
#define png_create_write_struct png_library.create_write_struct
#define png_create_info_struct png_library.create_info_struct
#define png_destroy_write_struct png_library.destroy_write_struct
#define png_set_longjmp_fn png_library.set_longjmp_fn
#define png_init_io png_library.init_io
#define png_set_IHDR png_library.set_IHDR
#define png_set_PLTE png_library.set_PLTE
#define png_write_info png_library.write_info
#define png_write_row png_library.write_row
#define png_write_end png_library.write_end
#endif
