// A picture file the reader stopped reading at 100 pictures: rewriting it from
// the records in memory would drop every picture after them. The records are
// walked as the reader walks them (their layout is at the top of
// pictures/img_cif_reader.cpp).
#include <cstdio>
#include "driver/convert.h"
#include "pictures/fen_rle.h"
#include "pictures/img_cif.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "util/byte_reader.h"
#include "util/fileutil.h"
#include "util/flags.h"

boolean picture_file_goes_on(const char* filename, int pictures_read)
{
    FILE_unique_ptr f(dos_fopen_read(filename, "rb"));
    if (!f)
        return FALSE;
    const long size = get_filesize(f.get());
    if (img_form_of(filename, size) != img_form::records)
        return FALSE;  // one full-screen picture, nothing after it

    heap_block scratch(max_picture_bytes + 1);
    if (!scratch)
        return TRUE;  // cannot tell: take the safe side
    byte_reader in(f.get());
    for (int count = 0; count < pictures_read; ++count) {
        uint16_t x = 0, y = 0, width = 0, height = 0, unused = 0, stored = 0;
        if (!in.get_u16le(x) || !in.get_u16le(y) || !in.get_u16le(width) || !in.get_u16le(height) ||
            !in.get_u16le(unused) || !in.get_u16le(stored))
            return FALSE;
        const uint32_t pixels = uint32_t{width} * height;
        if (is_cif && stored != pixels) {
            if (pixels > max_picture_bytes)
                return TRUE;  // the reader would not have taken it; cannot walk on
            in.skip(cif_skipped_block_bytes);
            fen_rle_decode(in, std::span<uint8_t>(scratch.data(), pixels));
        } else {
            in.skip(stored);
        }
        if (static_cast<long>(in.position()) + picture_file_slack >= size)
            return FALSE;  // the file ends with this record
    }
    return TRUE;
}
