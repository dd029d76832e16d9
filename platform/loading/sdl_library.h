#pragma once
// SDL2, loaded with dlopen when the window opens rather than linked into the
// program: a run that never opens a window (/N, FENVIEW_SCREEN=none) maps
// neither SDL nor the fifty-odd libraries it pulls in, which would cost a few
// milliseconds of every start.
//
// Include this instead of <SDL.h>: the SDL_ calls the window makes then go
// through the table of functions found in the library. A new SDL call goes in
// both lists below; until it does, the program does not link.
#include <SDL.h>

#define FENVIEW_SDL_FUNCTIONS(X)                                                                    \
    X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(DestroyRenderer) X(DestroyTexture)         \
    X(DestroyWindow) X(GetCurrentVideoDriver) X(GetDisplayUsableBounds) X(GetError) X(Init)         \
    X(PollEvent) X(Quit) X(RenderClear) X(RenderCopy) X(RenderPresent) X(RenderSetLogicalSize)      \
    X(SetHint) X(SetRenderDrawColor) X(SetWindowTitle) X(StartTextInput) X(StopTextInput)           \
    X(UpdateTexture) X(WaitEventTimeout) X(WasInit)

struct sdl_functions {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument is pasted into names
#define FENVIEW_SDL_ENTRY(name) decltype(&::SDL_##name) name;
    FENVIEW_SDL_FUNCTIONS(FENVIEW_SDL_ENTRY)
#undef FENVIEW_SDL_ENTRY
};

// The table; every entry is null until load_sdl() succeeded.
extern sdl_functions sdl;

// Loads SDL2 the first time; true when the library and every function were found.
// The library stays loaded to the end of the process. Built with
// FENVIEW_LINKED_LIBRARIES, SDL2 is linked in and this only fills the table.
bool load_sdl();
bool sdl_loaded();
// Why the last load_sdl failed: the loader's own message (dlerror), or the
// function the library lacks.
const char* sdl_load_error();

#ifndef FENVIEW_SDL_LIBRARY_ITSELF
#define SDL_CreateRenderer sdl.CreateRenderer
#define SDL_CreateTexture sdl.CreateTexture
#define SDL_CreateWindow sdl.CreateWindow
#define SDL_DestroyRenderer sdl.DestroyRenderer
#define SDL_DestroyTexture sdl.DestroyTexture
#define SDL_DestroyWindow sdl.DestroyWindow
#define SDL_GetCurrentVideoDriver sdl.GetCurrentVideoDriver
#define SDL_GetDisplayUsableBounds sdl.GetDisplayUsableBounds
#define SDL_GetError sdl.GetError
#define SDL_Init sdl.Init
#define SDL_PollEvent sdl.PollEvent
#define SDL_Quit sdl.Quit
#define SDL_RenderClear sdl.RenderClear
#define SDL_RenderCopy sdl.RenderCopy
#define SDL_RenderPresent sdl.RenderPresent
#define SDL_RenderSetLogicalSize sdl.RenderSetLogicalSize
#define SDL_SetHint sdl.SetHint
#define SDL_SetRenderDrawColor sdl.SetRenderDrawColor
#define SDL_SetWindowTitle sdl.SetWindowTitle
#define SDL_StartTextInput sdl.StartTextInput
#define SDL_StopTextInput sdl.StopTextInput
#define SDL_UpdateTexture sdl.UpdateTexture
#define SDL_WaitEventTimeout sdl.WaitEventTimeout
#define SDL_WasInit sdl.WasInit
#endif
