#define FENVIEW_PNG_LIBRARY_ITSELF
#include "platform/png_library.h"
#include <dlfcn.h>

png_functions png_library = {};

namespace {

bool loaded = false;

#define FENVIEW_TEXT(x) #x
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
    // The library of the headers we were built with; the development link name as a last resort.
    void* library = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        library = dlopen("libpng.so", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    png_functions found = {};
    const bool all = find(library, found.create_write_struct, "png_create_write_struct") &&
                     find(library, found.create_info_struct, "png_create_info_struct") &&
                     find(library, found.destroy_write_struct, "png_destroy_write_struct") &&
                     find(library, found.set_longjmp_fn, "png_set_longjmp_fn") &&
                     find(library, found.init_io, "png_init_io") && find(library, found.set_IHDR, "png_set_IHDR") &&
                     find(library, found.set_PLTE, "png_set_PLTE") &&
                     find(library, found.write_info, "png_write_info") &&
                     find(library, found.write_row, "png_write_row") && find(library, found.write_end, "png_write_end");
    if (!all) {
        dlclose(library);
        return false;
    }
    png_library = found;
    loaded = true;
    return true;
}
