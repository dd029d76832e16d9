// The screen as an 8-bit indexed PNG, for FENVIEW_SNAPSHOT. The only file of the
// program that calls libpng, which is loaded for the first snapshot
// (platform/loading/png_library.h).
#include "platform/loading/png_library.h"
#include <csetjmp>
#include <cstdio>
#include "platform/files/files.h"
#include "platform/screens/screen.h"
#include "platform/screens/screen_backend.h"

namespace {

// libpng reports errors by longjmp; everything that must be cleaned up afterwards
// lives outside the jump's scope.
bool write_png(FILE* f, const uint8_t* pixels, int width, int height, const uint8_t* palette)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].red = dac_to_8bit(palette[i * 3]);
        colours[i].green = dac_to_8bit(palette[i * 3 + 1]);
        colours[i].blue = dac_to_8bit(palette[i * 3 + 2]);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + static_cast<size_t>(y) * static_cast<size_t>(width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

boolean write_indexed_png(const char* path, const uint8_t* pixels, int width, int height,
                          const uint8_t* palette)
{
    if (!path || !pixels || !palette || width <= 0 || height <= 0 || !load_png())
        return FALSE;
    FILE* f = fopen_write_no_link(path, "wb");
    if (!f)
        return FALSE;
    bool ok = write_png(f, pixels, width, height, palette);
    ok = std::fflush(f) == 0 && ok;
    ok = !std::ferror(f) && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::remove(path);
    return as_boolean(ok);
}
