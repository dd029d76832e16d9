#include "driver/with_flags.h"
#include <cstdarg>
#include "display/picture_display.h"
#include "display/xlib.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "driver/palette_file.h"
#include "util/flags.h"

boolean load_fenpic(const char* filename, FEN_PICTURE* pic, int16_t* num_pic, uint8_t* pal, boolean* more_left)
{
    fenpic_result result;
    const boolean ok = load_fenpic(filename, pic, num_pic, pal, is_cif == TRUE, convert_pcx == TRUE, &result);
    if (result.palette_read)
        pal_loaded = TRUE;
    if (more_left)
        *more_left = as_boolean(result.more_left);
    return ok;
}

void load_fenpal(const char* filename, uint8_t* pal)
{
    load_fenpal(filename, pal, nullptr, nullptr);
}

void load_fenpal(const char* filename, uint8_t* pal, const char* name, const char* picture_file)
{
    // A palette already taken from the picture file stays; the file is not even looked for.
    if (pal_loaded)
        return;
    read_fenpal(filename, pal, name, picture_file);
    pal_loaded = TRUE;
}

namespace {

drawing run_drawing()
{
    return {VisiblePageOffs, c};
}

}  // namespace

void graphics_setup(const uint8_t* font, const uint8_t* pal)
{
    graphics_setup(modex, font, pal);
}

void framed_picture(uint16_t w, uint16_t h, const uint8_t* pic)
{
    framed_picture(run_drawing(), w, h, pic);
}

void text_line(int y, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    text_line_v(run_drawing(), y, format, args);
    va_end(args);
}

void clear_graphics_screen()
{
    clear_graphics_screen(VisiblePageOffs);
}

void put_fenpic(int x, int y, uint16_t width, uint16_t height, const uint8_t* pic)
{
    put_fenpic(VisiblePageOffs, x, y, width, height, pic);
}
