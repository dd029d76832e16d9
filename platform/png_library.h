#pragma once
// libpng, loaded with dlopen when the first snapshot is written rather than
// linked into the program: only runs with FENVIEW_SNAPSHOT need it, and a start
// without it (and zlib) is a little quicker.
//
// Include this instead of <png.h>: the png_ calls of the snapshot writer then go
// through the table of functions found in the library.
#include <png.h>

struct png_functions {
    decltype(&::png_create_write_struct) create_write_struct;
    decltype(&::png_create_info_struct) create_info_struct;
    decltype(&::png_destroy_write_struct) destroy_write_struct;
    decltype(&::png_set_longjmp_fn) set_longjmp_fn;
    decltype(&::png_init_io) init_io;
    decltype(&::png_set_IHDR) set_IHDR;
    decltype(&::png_set_PLTE) set_PLTE;
    decltype(&::png_write_info) write_info;
    decltype(&::png_write_row) write_row;
    decltype(&::png_write_end) write_end;
};

// The table; every entry is null until load_png() succeeded.
extern png_functions png_library;

// Loads libpng the first time; true when the library and every function were
// found. The library stays loaded to the end of the process.
bool load_png();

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
