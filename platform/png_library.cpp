/*
 * Fills the png_library table once, with the linked functions or with those dlsym finds in a
 * library opened here. A failed load leaves the loaded flag false and the table untouched, so a
 * later call starts over.
 */
#define FENVIEW_PNG_LIBRARY_ITSELF
#include "platform/png_library.h"
#include <dlfcn.h>
#include <string>

png_functions png_library = {};

namespace {

bool loaded = false;
std::string load_error;

#define FENVIEW_TEXT(x) #x
// Two steps, since # alone would quote the macro's name instead of its number.
#define FENVIEW_NUMBER_TEXT(x) FENVIEW_TEXT(x)
// libpng16.so.16 for the libpng 1.6 headers.
const char* const library_name =
    "libpng" FENVIEW_NUMBER_TEXT(PNG_LIBPNG_VER_DLLNUM) ".so." FENVIEW_NUMBER_TEXT(PNG_LIBPNG_VER_SONUM);

template <class F>
bool find(void* library, F& function, const char* name)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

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
    void* library = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Read before the second dlopen, which could replace the message; a failure of libpng.so
        // is not recorded.
        const char* why = dlerror();
        load_error = why ? why : std::string(library_name) + " could not be loaded";
        library = dlopen("libpng.so", RTLD_NOW | RTLD_LOCAL);
    }
    if (!library)
        return false;
    png_functions found = {};
    bool all = true;
// After one failed lookup, && skips the rest and all stays false.
#define FENVIEW_PNG_FIND(name) all = all && find(library, found.name, "png_" #name);
    FENVIEW_PNG_FUNCTIONS(FENVIEW_PNG_FIND)
#undef FENVIEW_PNG_FIND
    if (!all) {
        load_error = std::string(library_name) + " lacks a function of libpng 1.6";
        dlclose(library);
        return false;
    }
    // Drops the first name's message when libpng.so loaded instead.
    load_error.clear();
    png_library = found;
    loaded = true;
    return true;
#endif
}

const char* png_load_error()
{
    return load_error.c_str();
}
