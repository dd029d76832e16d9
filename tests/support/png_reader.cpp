/*
 * Loads a palette PNG through libpng into a caller's record of size, palette and one index byte
 * per pixel. The outer function owns the FILE, and the inner one owns the libpng structures and
 * releases them on each way out. On failure the record may already be partly filled.
 */
#include "support/png_reader.h"
#include <png.h>
#include <csetjmp>
#include <cstdio>

namespace {

bool read_png(FILE* f, indexed_png& out, std::string& error)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "libpng could not start";
        return false;
    }
    // setjmp returns 0 at first; a libpng error in the calls below jumps back here with a non-zero
    // value, because no error handler of its own was given.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "damaged PNG";
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const int colour_type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // With 8-bit indices in a single pass a row is exactly width bytes, which the buffer size and
    // the row pointers below rely on.
    if (colour_type != PNG_COLOR_TYPE_PALETTE || depth != 8 ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = "not a plain 8-bit indexed PNG (type " + std::to_string(colour_type) + ", depth " +
                std::to_string(depth) + ")";
        return false;
    }
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    png_colorp colours = nullptr;
    int count = 0;
    // The colours stay in libpng's memory, so they are copied out before the structures are
    // destroyed.
    png_get_PLTE(png, info, &colours, &count);
    out.palette.clear();
    for (int i = 0; i < count; ++i)
        out.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
    out.indices.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0);
    // Row by row into the caller's record: no local object changes after the
    // setjmp, so a longjmp leaves nothing indeterminate here.
    for (int y = 0; y < out.height; ++y)
        png_read_row(png, out.indices.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width), nullptr);
    // Reading on to the end chunk also catches damage that lies after the last row.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool read_indexed_png(const std::string& path, indexed_png& out, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    const bool ok = read_png(f, out, error);
    std::fclose(f);
    return ok;
}
