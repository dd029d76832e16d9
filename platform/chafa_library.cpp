#define FENVIEW_CHAFA_LIBRARY_ITSELF
#include "platform/chafa_library.h"
#include <dlfcn.h>
#include <string>

chafa_functions chafa_library = {};

namespace {

bool loaded = false;
std::string load_error;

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
#if FENVIEW_LINKED_LIBRARIES
    // Linked the ordinary way: the table points at the functions themselves.
#define FENVIEW_CHAFA_TAKE(name) chafa_library.name = &::chafa_##name;
    FENVIEW_CHAFA_FUNCTIONS(FENVIEW_CHAFA_TAKE)
#undef FENVIEW_CHAFA_TAKE
    chafa_library.string_free = &::g_string_free;
    loaded = true;
    return true;
#else
    // The run-time name of libchafa; the development link name as a last resort.
    // The loader's message about the first is the one worth showing.
    void* library = dlopen("libchafa.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        load_error = why ? why : "libchafa.so.0 could not be loaded";
        library = dlopen("libchafa.so", RTLD_NOW | RTLD_LOCAL);
    }
    if (!library)
        return false;
    chafa_functions found = {};
    const char* missing = nullptr;
#define FENVIEW_CHAFA_FIND(name) \
    if (!missing && !find(library, found.name, "chafa_" #name)) missing = "chafa_" #name;
    FENVIEW_CHAFA_FUNCTIONS(FENVIEW_CHAFA_FIND)
#undef FENVIEW_CHAFA_FIND
    // dlsym on the library's handle searches the libraries it links too.
    if (!missing && !find(library, found.string_free, "g_string_free"))
        missing = "g_string_free";
    if (missing) {
        load_error = std::string("libchafa has no ") + missing + " (older than 1.6?)";
        dlclose(library);
        return false;
    }
    load_error.clear();
    chafa_library = found;
    loaded = true;
    return true;
#endif
}

const char* chafa_load_error()
{
    return load_error.c_str();
}
