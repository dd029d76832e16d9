#pragma once
// libchafa, loaded with dlopen when the terminal screen opens rather than linked
// into the program: only runs that draw the screen in a terminal need it (and
// GLib behind it), so every other start stays as quick as before.
//
// Include this instead of <chafa.h>: the chafa_ calls of the terminal screen then
// go through the table of functions found in the library. A new chafa call goes
// in both lists below; until it does, the program does not link.
#include <chafa.h>

#define FENVIEW_CHAFA_FUNCTIONS(X)                                                                   \
    X(canvas_config_new) X(canvas_config_unref) X(canvas_config_set_canvas_mode)                      \
    X(canvas_config_set_cell_geometry) X(canvas_config_set_geometry) X(canvas_config_set_pixel_mode)  \
    X(canvas_config_set_symbol_map) X(canvas_draw_all_pixels) X(canvas_new) X(canvas_print)           \
    X(canvas_unref) X(symbol_map_add_by_tags) X(symbol_map_new) X(symbol_map_unref)                   \
    X(term_db_detect) X(term_db_get_default) X(term_info_have_seq) X(term_info_set_seq)     \
    X(term_info_unref)

struct chafa_functions {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument is pasted into names
#define FENVIEW_CHAFA_ENTRY(name) decltype(&::chafa_##name) name;
    FENVIEW_CHAFA_FUNCTIONS(FENVIEW_CHAFA_ENTRY)
#undef FENVIEW_CHAFA_ENTRY
    // GLib's, found through libchafa, which links it: frees what canvas_print returns.
    gchar* (*string_free)(GString* string, gboolean free_segment);
};

// The table; every entry is null until load_chafa() succeeded.
extern chafa_functions chafa_library;

// Loads libchafa the first time; true when the library and every function were
// found. The library stays loaded to the end of the process.
bool load_chafa();
// Why the last load_chafa failed: the loader's own message (dlerror), or the
// function the library lacks.
const char* chafa_load_error();

#ifndef FENVIEW_CHAFA_LIBRARY_ITSELF
#define chafa_canvas_config_new chafa_library.canvas_config_new
#define chafa_canvas_config_unref chafa_library.canvas_config_unref
#define chafa_canvas_config_set_canvas_mode chafa_library.canvas_config_set_canvas_mode
#define chafa_canvas_config_set_cell_geometry chafa_library.canvas_config_set_cell_geometry
#define chafa_canvas_config_set_geometry chafa_library.canvas_config_set_geometry
#define chafa_canvas_config_set_pixel_mode chafa_library.canvas_config_set_pixel_mode
#define chafa_canvas_config_set_symbol_map chafa_library.canvas_config_set_symbol_map
#define chafa_canvas_draw_all_pixels chafa_library.canvas_draw_all_pixels
#define chafa_canvas_new chafa_library.canvas_new
#define chafa_canvas_print chafa_library.canvas_print
#define chafa_canvas_unref chafa_library.canvas_unref
#define chafa_symbol_map_add_by_tags chafa_library.symbol_map_add_by_tags
#define chafa_symbol_map_new chafa_library.symbol_map_new
#define chafa_symbol_map_unref chafa_library.symbol_map_unref
#define chafa_term_db_detect chafa_library.term_db_detect
#define chafa_term_db_get_default chafa_library.term_db_get_default
#define chafa_term_info_have_seq chafa_library.term_info_have_seq
#define chafa_term_info_set_seq chafa_library.term_info_set_seq
#define chafa_term_info_unref chafa_library.term_info_unref
#endif
