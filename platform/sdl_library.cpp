#define FENVIEW_SDL_LIBRARY_ITSELF
#include "platform/sdl_library.h"
#include <dlfcn.h>

sdl_functions sdl = {};

namespace {

bool loaded = false;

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
    // The run-time name of SDL2; the development link name as a last resort.
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        library = dlopen("libSDL2.so", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    sdl_functions found = {};
    bool all = true;
#define FENVIEW_SDL_FIND(name) all = all && find(library, found.name, "SDL_" #name);
    FENVIEW_SDL_FUNCTIONS(FENVIEW_SDL_FIND)
#undef FENVIEW_SDL_FIND
    if (!all) {
        dlclose(library);
        return false;
    }
    sdl = found;
    loaded = true;
    return true;
}

bool sdl_loaded()
{
    return loaded;
}
