/*
 * Forwards the driver's calls to overloads that take plain values, filling in flags, mode and
 * colour from the run's settings and the page from VisiblePageOffs. The loaders share pal_loaded:
 * either one can set it, and the palette-file loader does nothing once it is set, so a picture
 * file that brings its own palette has to be read before the palette file.
 */
#include "driver/with_flags.h"
#include <cstdarg>
#include "display/picture_display.h"
#include "display/xlib.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "driver/palette_file.h"
#include "util/genutil.h"

boolean load_fenpic(run_settings& settings, const char* filename, FEN_PICTURE* pic, int16_t* num_pic,
                    uint8_t* pal, boolean* more_left)
{
    fenpic_result result;
    const boolean ok =
        load_fenpic(filename, pic, num_pic, pal, settings.is_cif == TRUE, settings.convert_pcx == TRUE, &result);
    // Raised even when the load as a whole fails, and not cleared here, so a palette from an
    // earlier step stays in force.
    if (result.palette_read)
        settings.pal_loaded = TRUE;
    if (more_left)
        *more_left = as_boolean(result.more_left);
    return ok;
}

void load_fenpal(run_settings& settings, const char* filename, uint8_t* pal)
{
    load_fenpal(settings, filename, pal, nullptr, nullptr);
}

void load_fenpal(run_settings& settings, const char* filename, uint8_t* pal, const char* name,
                 const char* picture_file)
{
    // A palette already taken from the picture file stays; the file is not even looked for.
    if (settings.pal_loaded)
        return;
    read_fenpal(filename, pal, name, picture_file);
    settings.pal_loaded = TRUE;
}

namespace {

// Built anew for each call, so a changed colour or visible page counts from the next drawing on.
drawing run_drawing(const run_settings& settings)
{
    return {VisiblePageOffs, settings.c};
}

}  // namespace

void graphics_setup(const run_settings& settings, const uint8_t* font, unsigned font_bytes, const uint8_t* pal)
{
    if (!graphics_setup(settings.modex, font, font_bytes, pal))
        bug("Could not initialize graphics mode!", "Mode = %d", settings.modex);
}

void framed_picture(const run_settings& settings, uint16_t w, uint16_t h, const uint8_t* pic)
{
    framed_picture(run_drawing(settings), w, h, pic);
}

void text_line(const run_settings& settings, int y, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Variable arguments cannot be passed on through another "...", so the list goes to the
    // va_list form.
    text_line_v(run_drawing(settings), y, format, args);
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
