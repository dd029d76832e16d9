// Font files: the loader, then every character code drawn with the font at
// places on and off the screen. The kit draws only what the file filled and only
// on the screen; every pixel it sets has the ink colour.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "display/font.h"
#include "display/picture_display.h"
#include "driver/with_flags.h"
#include "display/xlib.h"
#include "fuzz_input.h"
#include "pictures/limits.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("FENVIEW_SCREEN", "none", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::heap_scope heap;
    fuzz::write_file(font_file_name, data, size);
    heap_block font(font_buffer_bytes);
    heap_block pal(pal_buffer_bytes);
    FUZZ_CHECK(font && pal);

    const font_load loaded = load_font_from(font.data(), nullptr);
    FUZZ_CHECK(loaded.found == TRUE);
    const size_t stored = std::min<size_t>(size, font_buffer_bytes);
    FUZZ_CHECK(loaded.bytes == stored);
    FUZZ_CHECK(stored == 0 || std::memcmp(font.data(), data, stored) == 0);

    run_settings settings;
    settings.c = 0xC3;
    graphics_setup(settings, font.data(), loaded.bytes, pal.data());
    char text[100];
    int at = 0;
    // All 255 codes (a NUL cannot be drawn), in lines of 99 characters, at rows that
    // lie on the screen, across its edges and beyond them.
    for (int code = 1; code < 256; ++code) {
        text[at++] = static_cast<char>(code);
        if (at == 99 || code == 255) {
            text[at] = '\0';
            for (int y : {-300, -5, 0, 115, 230, 239, 5000})
                text_line(settings, y, "%s", text);
            x_printf(-200, 100, VisiblePageOffs, settings.c, "%s", text);
            x_printf(355, 50, VisiblePageOffs, settings.c, "%s", text);
            at = 0;
        }
    }
    const uint8_t* screen = x_screen_pixels();
    for (int i = 0; i < 360 * 240; ++i)
        FUZZ_CHECK(screen[i] == 0 || screen[i] == 0xC3);
    return_to_text_mode();
    return 0;
}
