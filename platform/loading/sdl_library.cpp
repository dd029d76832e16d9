#define FENVIEW_SDL_LIBRARY_ITSELF
#include "platform/loading/sdl_library.h"
#include <string>
#include "platform/loading/library_loader.h"

sdl_functions sdl = {};

namespace {

bool loaded = false;
std::string load_error;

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
    // The run-time name of SDL2; the development link name as a last resort.
    library_loader library;
    if (!library.open({"libSDL2-2.0.so.0", "libSDL2.so"})) {
        load_error = library.error();
        return false;
    }
    sdl_functions found = {};
#define FENVIEW_SDL_FIND(name) library.find(found.name, "SDL_" #name);
    FENVIEW_SDL_FUNCTIONS(FENVIEW_SDL_FIND)
#undef FENVIEW_SDL_FIND
    if (library.missing()) {
        load_error = std::string("the SDL2 library has no ") + library.missing() + " (older than 2.0.5?)";
        library.close();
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
