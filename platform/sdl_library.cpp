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
    const bool all = find(library, found.CreateRenderer, "SDL_CreateRenderer") &&
                     find(library, found.CreateTexture, "SDL_CreateTexture") &&
                     find(library, found.CreateWindow, "SDL_CreateWindow") &&
                     find(library, found.DestroyRenderer, "SDL_DestroyRenderer") &&
                     find(library, found.DestroyTexture, "SDL_DestroyTexture") &&
                     find(library, found.DestroyWindow, "SDL_DestroyWindow") &&
                     find(library, found.Init, "SDL_Init") && find(library, found.PollEvent, "SDL_PollEvent") &&
                     find(library, found.Quit, "SDL_Quit") && find(library, found.RenderClear, "SDL_RenderClear") &&
                     find(library, found.RenderCopy, "SDL_RenderCopy") &&
                     find(library, found.RenderPresent, "SDL_RenderPresent") &&
                     find(library, found.RenderSetLogicalSize, "SDL_RenderSetLogicalSize") &&
                     find(library, found.SetHint, "SDL_SetHint") &&
                     find(library, found.SetRenderDrawColor, "SDL_SetRenderDrawColor") &&
                     find(library, found.StartTextInput, "SDL_StartTextInput") &&
                     find(library, found.StopTextInput, "SDL_StopTextInput") &&
                     find(library, found.UpdateTexture, "SDL_UpdateTexture") &&
                     find(library, found.WaitEventTimeout, "SDL_WaitEventTimeout") &&
                     find(library, found.WasInit, "SDL_WasInit");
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
