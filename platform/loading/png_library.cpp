/*
 * Fills the png_library table once, from the linked functions or through a library_loader. Lookups
 * go into a local table first, so a failed load leaves the shared one null and a later call tries
 * again.
 */
#define FENVIEW_PNG_LIBRARY_ITSELF
#include "platform/loading/png_library.h"
#include <string>
#include "platform/loading/library_loader.h"

png_functions png_library = {};

namespace {

bool loaded = false;
std::string load_error;

#define FENVIEW_TEXT(x) #x
// Expands the argument before # quotes it: a DLLNUM of 16 gives "16", not the macro's name.
#define FENVIEW_NUMBER_TEXT(x) FENVIEW_TEXT(x)
// libpng16.so.16 for the libpng 1.6 headers.
const char* const library_name =
    "libpng" FENVIEW_NUMBER_TEXT(PNG_LIBPNG_VER_DLLNUM) ".so." FENVIEW_NUMBER_TEXT(PNG_LIBPNG_VER_SONUM);

}  // namespace

bool load_png()
{
    if (loaded)
        return true;
#if FENVIEW_LINKED_LIBRARIES
#define FENVIEW_PNG_TAKE(name) png_library.name = &::png_##name;
    FENVIEW_PNG_FUNCTIONS(FENVIEW_PNG_TAKE)
#undef FENVIEW_PNG_TAKE
    loaded = true;
    return true;
#else
    // The library of the headers we were built with; the development link name as a last resort.
    library_loader library;
    if (!library.open({library_name, "libpng.so"})) {
        load_error = library.error();
        return false;
    }
    png_functions found = {};
#define FENVIEW_PNG_FIND(name) library.find(found.name, "png_" #name);
    FENVIEW_PNG_FUNCTIONS(FENVIEW_PNG_FIND)
#undef FENVIEW_PNG_FIND
    if (library.missing()) {
        load_error = std::string(library_name) + " lacks a function of libpng 1.6";
        library.close();
        return false;
    }
    load_error.clear();
    // library_loader has no destructor that closes the handle, so these pointers outlive the local
    // loader.
    png_library = found;
    loaded = true;
    return true;
#endif
}

const char* png_load_error()
{
    return load_error.c_str();
}
