// Writes a picture file anew from the records in memory, every picture as a
// general-form record (the layout is at the top of img_cif_reader.cpp):
//
//   record              offsets                 size and pixels
//   loaded, unchanged   the picture's           its own; size = low 16 bits of image_size
//   at image_pos        the replaced picture's  the PCX picture's; size = width x height
//   appended            PCX width / 2, height   the PCX picture's
//
// So the unused word becomes 0 and a compressed picture is stored uncompressed and
// without its 64-byte block. A full-screen file keeps its form: the conversion
// writes it with save_full_screen_img, its 64000 pixels and, for the longer form,
// its palette. Nothing is copied from the old file.
#include <algorithm>
#include <cassert>
#include <span>
#include "pictures/img_cif.h"
#include "platform/files/files.h"
#include "util/fileutil.h"
#include "pictures/limits.h"

namespace {

struct record_source {
    int16_t x_offset;
    int16_t y_offset;
    uint16_t width;
    uint16_t height;
    uint16_t size;
    const uint8_t* pixels;
};

boolean write_record(FILE* f, const record_source& r)
{
    if (r.size > 0 && !r.pixels)
        return FALSE;
    return as_boolean(write_int(f, static_cast<uint16_t>(r.x_offset)) &&
                      write_int(f, static_cast<uint16_t>(r.y_offset)) && write_int(f, r.width) &&
                      write_int(f, r.height) && write_int(f, 0) && write_int(f, r.size) &&
                      file_write(f, r.pixels, r.size));
}

record_source unchanged(const FEN_PICTURE& p)
{
    // The size field holds the low 16 bits, and exactly that many pixels follow it.
    return {p.x_offset, p.y_offset, p.width, p.height, static_cast<uint16_t>(p.image_size), p.buffer};
}

record_source from_pcx(int16_t x_offset, int16_t y_offset, const PCX_PICTURE& pcx)
{
    const auto width = static_cast<uint16_t>(pcx.header.width);
    const auto height = static_cast<uint16_t>(pcx.header.height);
    return {x_offset, y_offset, width, height, static_cast<uint16_t>(uint32_t{width} * height), pcx.buffer};
}

// A PCX picture that a record can describe: a loaded picture whose pixels fit
// the 16-bit size field.
bool fits_a_record(const PCX_PICTURE* pcx)
{
    if (!pcx || !pcx->buffer || pcx->header.width < 0 || pcx->header.height < 0)
        return false;
    const uint32_t pixels = uint32_t(pcx->header.width) * uint32_t(pcx->header.height);
    return pixels <= max_written_picture_bytes;
}

}  // namespace

boolean save_img(const char* filename, const FEN_PICTURE* pic, const PCX_PICTURE* pcx_pic,
                 int16_t num_pic, int16_t image_pos, file_error* why)
{
    // No file was loaded: the empty first record stands for it.
    if (num_pic < 1)
        num_pic = 1;
    assert(num_pic <= max_pictures);  // the driver's array, never more
    const bool replaces = image_pos >= 1 && image_pos <= num_pic;
    const bool appends = num_pic > 1 && image_pos == num_pic + 1;
    if ((replaces || appends) && !fits_a_record(pcx_pic))
        return FALSE;  // refused before anything is written

    const file_outcome written = replace_file(name_policy::dos, filename, [&](FILE* f) {
        for (int i = 1; i <= num_pic; ++i) {
            const FEN_PICTURE& p = pic[i - 1];
            const record_source r = i == image_pos ? from_pcx(p.x_offset, p.y_offset, *pcx_pic) : unchanged(p);
            if (!write_record(f, r))
                return FALSE;
        }
        if (appends) {
            const auto x_offset = static_cast<int16_t>(pcx_pic->header.width / 2);
            const auto y_offset = pcx_pic->header.height;
            if (!write_record(f, from_pcx(x_offset, y_offset, *pcx_pic)))
                return FALSE;
        }
        return TRUE;
    });
    if (!written && why)
        *why = written.error;
    return as_boolean(written.ok());
}

boolean save_full_screen_img(const char* filename, const PCX_PICTURE& pcx_pic, const uint8_t* pal, file_error* why)
{
    if (!pcx_pic.buffer ||
        img_cif_fit(static_cast<uint32_t>(std::max<int16_t>(pcx_pic.header.width, 0)),
                    static_cast<uint32_t>(std::max<int16_t>(pcx_pic.header.height, 0)),
                    img_form::full_screen) != picture_fit::fits)
        return FALSE;
    const file_outcome written = replace_file(name_policy::dos, filename, [&](FILE* f) {
        return as_boolean(file_write(f, pcx_pic.buffer, size_t{img_full_screen_bytes}) &&
                          (!pal || file_write(f, pal, pal_bytes)));
    });
    if (!written && why)
        *why = written.error;
    return as_boolean(written.ok());
}
