// The SDL2 window: the kit's screen scaled by a whole factor, and keys typed into it.
// The only file of the program that calls SDL, which is loaded when the window
// opens (platform/loading/sdl_library.h).
#include "platform/loading/sdl_library.h"
#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include "platform/screens/screen.h"
#include "platform/screens/screen_backend.h"

namespace {

SDL_Window* window = nullptr;
std::string shown_title;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
const uint8_t* kit_pixels = nullptr;
const uint8_t* kit_palette = nullptr;
uint32_t frame[SCREEN_HEIGHT * SCREEN_WIDTH];

// Key presses waiting to be read, oldest first; a cursor or function key is one.
constexpr unsigned queue_size = 256;
key_event queue[queue_size];
unsigned queue_head = 0, queue_count = 0;

void push_key(const key_event& key)
{
    if (queue_count == queue_size)
        return;  // nobody is reading: drop what does not fit
    queue[(queue_head + queue_count) % queue_size] = key;
    ++queue_count;
}

bool pop_key(key_event* key)
{
    if (queue_count == 0)
        return false;
    *key = queue[queue_head];
    queue_head = (queue_head + 1) % queue_size;
    --queue_count;
    return true;
}

// SDL and the libraries under it (Wayland's "XDG_RUNTIME_DIR not set", X11 and
// D-Bus warnings) print to standard error while they start and stop; the user
// gets our one line about a window that did not open instead.
class quiet_stderr {
public:
    quiet_stderr() : saved_(dup(STDERR_FILENO))
    {
        const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null_fd >= 0)
            dup2(null_fd, STDERR_FILENO);
        if (null_fd >= 0)
            close(null_fd);
    }
    ~quiet_stderr()
    {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    quiet_stderr(const quiet_stderr&) = delete;
    quiet_stderr& operator=(const quiet_stderr&) = delete;

private:
    int saved_;
};

// The asked scale, lowered until the window fits the display's usable area.
int window_scale()
{
    const int asked = asked_window_scale();
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        return asked;
    return fitting_scale(asked, usable.w, usable.h);
}

// Ctrl-C typed into the window ends the run as it does in the terminal: the
// same signal, so the same handlers put the terminal back.
void interrupt_on_ctrl_c(const SDL_Event& e)
{
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_c && (e.key.keysym.mod & KMOD_CTRL) != 0)
        std::raise(SIGINT);
}

// PC scan codes of the cursor and function keys; -1 for every other key.
int scan_code(SDL_Keycode key)
{
    switch (key) {
    case SDLK_HOME: return SCAN_HOME;
    case SDLK_UP: return SCAN_UP;
    case SDLK_PAGEUP: return SCAN_PGUP;
    case SDLK_LEFT: return SCAN_LEFT;
    case SDLK_RIGHT: return SCAN_RIGHT;
    case SDLK_END: return SCAN_END;
    case SDLK_DOWN: return SCAN_DOWN;
    case SDLK_PAGEDOWN: return SCAN_PGDN;
    case SDLK_INSERT: return SCAN_INS;
    case SDLK_DELETE: return SCAN_DEL;
    default: break;
    }
    if (key >= SDLK_F1 && key <= SDLK_F10)
        return SCAN_F1 + static_cast<int>(key - SDLK_F1);
    return -1;
}

// With no display to reach, SDL falls back on a video driver that draws into
// memory only: a window nobody can see, which counts as one that did not open
// (unless SDL_VIDEODRIVER asked for that driver by name).
bool shows_anything()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)
        return true;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked && std::strstr(asked, driver) != nullptr;
}

void render()
{
    if (shown_title != screen_title()) {
        shown_title = screen_title();
        SDL_SetWindowTitle(window, shown_title.c_str());
    }
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* p = kit_palette + i * 3;
        colours[i] = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i)
        frame[i] = colours[kit_pixels[i]];
    SDL_UpdateTexture(texture, nullptr, frame, SCREEN_WIDTH * static_cast<int>(sizeof frame[0]));
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

void handle(const SDL_Event& e)
{
    interrupt_on_ctrl_c(e);
    switch (e.type) {
    case SDL_TEXTINPUT:
        // Printable characters as typed, shift and layout applied; others are
        // not in the program's character set.
        for (const char* p = e.text.text; *p; ++p) {
            const unsigned char ch = static_cast<unsigned char>(*p);
            if (ch >= 32 && ch < 127)
                push_key(plain_key(ch));
        }
        break;
    case SDL_KEYDOWN:
        switch (e.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: push_key(plain_key(KEY_ENTER)); break;
        case SDLK_BACKSPACE: push_key(plain_key(KEY_BACKSPACE)); break;
        case SDLK_ESCAPE: push_key(plain_key(KEY_ESC)); break;
        case SDLK_TAB: push_key(plain_key('\t')); break;
        default:
            if (const int scan = scan_code(e.key.keysym.sym); scan >= 0)
                push_key(special_key(scan));
            break;
        }
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            push_key(plain_key(KEY_ESC));  // closing the window answers like Esc
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            render();
        break;
    default:
        break;
    }
}

void window_close()
{
    if (!sdl_loaded())
        return;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_StopTextInput();
    if (texture)
        SDL_DestroyTexture(texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    kit_pixels = kit_palette = nullptr;
    queue_head = queue_count = 0;
    const quiet_stderr quiet;
    SDL_Quit();
}

// Why no window: the library could not be loaded, no display could be reached, or
// SDL's own reason.
boolean window_not_opened(const std::string& why)
{
    report_window_failure(why.c_str());
    return FALSE;
}

std::string unreachable_display()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
        return "no display is reachable (DISPLAY is not set)";
    std::string where = display && *display ? std::string("DISPLAY=") + display : std::string("WAYLAND_DISPLAY=") + wayland;
    return "no display is reachable at " + where;
}

boolean window_open(const uint8_t* pixels, const uint8_t* palette)
{
    if (!load_sdl())
        return window_not_opened(std::string("the SDL2 library could not be loaded: ") + sdl_load_error());
    // The console restores the terminal on Ctrl-C itself; SDL must not take the signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    bool started = false;
    {
        const quiet_stderr quiet;
        started = SDL_Init(SDL_INIT_VIDEO) == 0;
    }
    if (!started)  // said once standard error is back
        return window_not_opened(unreachable_display() + " (" + SDL_GetError() + ")");
    if (!shows_anything()) {
        {
            const quiet_stderr quiet;
            SDL_Quit();
        }
        return window_not_opened(unreachable_display());
    }
    const int scale = window_scale();
    {
        const quiet_stderr quiet;
        shown_title = screen_title();
        window = SDL_CreateWindow(shown_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
        if (window) {
            renderer = SDL_CreateRenderer(window, -1, 0);
            if (!renderer)
                renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        }
        if (renderer) {
            // The logical size keeps the 3:2 shape in a resized window, bars around it.
            SDL_RenderSetLogicalSize(renderer, SCREEN_WIDTH, SCREEN_HEIGHT);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        SCREEN_WIDTH, SCREEN_HEIGHT);
        }
    }
    if (!texture) {
        const std::string sdl_says = SDL_GetError();
        window_close();
        return window_not_opened("SDL could not make the window: " + sdl_says);
    }
    kit_pixels = pixels;
    kit_palette = palette;
    queue_head = queue_count = 0;
    SDL_StartTextInput();
    render();
    return TRUE;
}

void window_present() { render(); }

boolean window_poll_key(key_event* key)
{
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle(e);
    return as_boolean(pop_key(key));
}

void window_wait_event(int milliseconds)
{
    if (queue_count == 0)
        SDL_WaitEventTimeout(nullptr, milliseconds);
}

}  // namespace

const screen_backend window_backend = {"window", window_open, window_present, window_poll_key,
                                       window_wait_event, window_close, nullptr};
