#define FENVIEW_CHAFA_LIBRARY_ITSELF
#include "platform/chafa_library.h"
#include <dlfcn.h>

chafa_functions chafa_library = {};

namespace {

bool loaded = false;

template <class F>
bool find(void* library, F& function, const char* name)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

bool load_chafa()
{
    if (loaded)
        return true;
    // The run-time name of libchafa; the development link name as a last resort.
    void* library = dlopen("libchafa.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        library = dlopen("libchafa.so", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    chafa_functions found = {};
    bool all = true;
#define FENVIEW_CHAFA_FIND(name) all = all && find(library, found.name, "chafa_" #name);
    FENVIEW_CHAFA_FUNCTIONS(FENVIEW_CHAFA_FIND)
#undef FENVIEW_CHAFA_FIND
    // dlsym on the library's handle searches the libraries it links too.
    all = all && find(library, found.string_free, "g_string_free");
    if (!all) {
        dlclose(library);
        return false;
    }
    chafa_library = found;
    loaded = true;
    return true;
}
