#define FENVIEW_SDL_LIBRARY_ITSELF
#include "platform/sdl_library.h"
#include <dlfcn.h>
#include <string>

sdl_functions sdl = {};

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

bool load_sdl()
{
    if (loaded)
        return true;
#if FENVIEW_LINKED_LIBRARIES
    // Linked the ordinary way: the table points at the functions themselves.
#define FENVIEW_SDL_TAKE(name) sdl.name = &::SDL_##name;
    FENVIEW_SDL_FUNCTIONS(FENVIEW_SDL_TAKE)
#undef FENVIEW_SDL_TAKE
    loaded = true;
    return true;
#else
    // The run-time name of SDL2; the development link name as a last resort. The
    // loader's message about the first is the one worth showing.
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        load_error = why ? why : "libSDL2-2.0.so.0 could not be loaded";
        library = dlopen("libSDL2.so", RTLD_NOW | RTLD_LOCAL);
    }
    if (!library)
        return false;
    sdl_functions found = {};
    const char* missing = nullptr;
#define FENVIEW_SDL_FIND(name) \
    if (!missing && !find(library, found.name, "SDL_" #name)) missing = "SDL_" #name;
    FENVIEW_SDL_FUNCTIONS(FENVIEW_SDL_FIND)
#undef FENVIEW_SDL_FIND
    if (missing) {
        load_error = std::string("the SDL2 library has no ") + missing + " (older than 2.0.5?)";
        dlclose(library);
        return false;
    }
    load_error.clear();
    sdl = found;
    loaded = true;
    return true;
#endif
}

const char* sdl_load_error()
{
    return load_error.c_str();
}

bool sdl_loaded()
{
    return loaded;
}
