// A PCX file as we write it (ZSoft version 5, one 8-bit plane):
//
//   offset  size  value
//        0     4  0x0A 0x05 0x01 0x08: ZSoft, version 5, run-length coded, 8 bits
//        4     4  window left and top: 0, 0
//        8     4  window right and bottom: width - 1, height - 1
//       12     4  resolution 360 x 360
//       16    48  16-colour palette, unused: 0
//       64     2  reserved 0, planes 1
//       66     2  bytes per line: the width, odd or not (no padding)
//       68     2  palette type 1 (colour)
//       70     4  screen size 1024 x 768
//       74    54  0
//      128     -  every row coded by itself (see pcx_rle.h)
//        -   769  0x0C, then 256 x red, green, blue, each 0..63 shifted left 2 bits
//
// All numbers are little-endian.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include "pictures/fen_picture.h"
#include "pictures/pcx_overwrite.h"
#include "pictures/pcx_rle.h"
#include "platform/files/files.h"
#include "platform/process/heap.h"
#include "util/genutil.h"
#include "pictures/limits.h"
#include "pictures/little_endian.h"
#include "util/strings.h"

namespace {

constexpr size_t pcx_header_bytes = 128;
constexpr uint8_t pcx_palette_marker = 0x0C;

void build_header(const FEN_PICTURE& pic, uint8_t (&h)[pcx_header_bytes])
{
    std::memset(h, 0, sizeof h);
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    // The two window corners go into one area: the second conversion starts on the
    // first one's trailing 0, and the 4 bytes are both values, little-endian.
    uint8_t corners[5];
    int_to_hex(static_cast<uint16_t>(pic.width - 1), corners);
    int_to_hex(static_cast<uint16_t>(pic.height - 1), corners + 2);
    std::memcpy(h + 8, corners, 4);
    put_le16(h + 12, 360);
    put_le16(h + 14, 360);
    h[65] = 1;
    put_le16(h + 66, pic.width);
    put_le16(h + 68, 1);
    put_le16(h + 70, 1024);
    put_le16(h + 72, 768);
}

// Gathers small writes into whole blocks; the first failed write ends the writing.
class block_writer {
public:
    explicit block_writer(FILE* f) : f_(f) {}
    void put(uint8_t b)
    {
        buf_[used_++] = b;
        if (used_ == sizeof buf_)
            flush();
    }
    void put(std::span<const uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            put(b);
    }
    boolean finish()
    {
        flush();
        return as_boolean(ok_);
    }

private:
    void flush()
    {
        if (ok_ && used_ > 0)
            ok_ = file_write(f_, buf_, used_) == TRUE;
        used_ = 0;
    }
    FILE* f_;
    uint8_t buf_[4096];
    size_t used_ = 0;
    bool ok_ = true;
};

// The data covers the first image_size bytes as rows of width pixels.
std::span<const uint8_t> pixels_of(const FEN_PICTURE& pic)
{
    const size_t count = pic.buffer && pic.image_size > 0 ? static_cast<size_t>(pic.image_size) : 0;
    return {pic.buffer, count};
}

// Byte by byte with the reference encoder; needs no heap.
boolean write_pcx_simply(FILE* f, const FEN_PICTURE& pic, const uint8_t* pal)
{
    block_writer out(f);
    uint8_t header[pcx_header_bytes];
    build_header(pic, header);
    out.put(header);
    pcx_encode_reference_to(pixels_of(pic), pic.width, [&](uint8_t b) { out.put(b); });
    out.put(pcx_palette_marker);
    for (size_t i = 0; i < pal_bytes; ++i)
        out.put(static_cast<uint8_t>(pal[i] << 2));
    return out.finish();
}

// Enough for the code of a 320 x 200 picture in one or two writes, and small
// enough that the heap hands it out without mapping (and zeroing) fresh pages.
constexpr size_t encode_block_bytes = 32 * 1024;

// Whole rows at a time with the fast encoder, into one heap block that is
// written out whenever the next rows would not fit. Without room on the heap the
// file is written simply: the same bytes either way.
boolean write_pcx(FILE* f, const FEN_PICTURE& pic, const uint8_t* pal)
{
    const std::span<const uint8_t> pixels = pixels_of(pic);
    const size_t row = pic.width == 0 ? 1 : pic.width;
    heap_block block(std::max(encode_block_bytes, pcx_encode_bound(row) + pcx_header_bytes + 1 + pal_bytes));
    if (!block)
        return write_pcx_simply(f, pic, pal);
    const std::span<uint8_t> room(block.data(), block.size());
    size_t used = 0;
    bool ok = true;
    auto flush = [&] {
        ok = ok && file_write(f, room.data(), used) == TRUE;
        used = 0;
    };

    uint8_t header[pcx_header_bytes];
    build_header(pic, header);
    std::memcpy(room.data(), header, sizeof header);
    used = sizeof header;
    for (size_t start = 0; start < pixels.size();) {
        size_t rows = (room.size() - used) / pcx_encode_bound(row);
        if (rows == 0) {
            flush();
            rows = room.size() / pcx_encode_bound(row);
        }
        const size_t count = std::min(rows * row, pixels.size() - start);
        used += pcx_encode_into(pixels.subspan(start, count), pic.width, room.subspan(used));
        start += count;
    }
    if (room.size() - used < 1 + pal_bytes)
        flush();
    room[used++] = pcx_palette_marker;
    for (size_t i = 0; i < pal_bytes; ++i)
        room[used++] = static_cast<uint8_t>(pal[i] << 2);
    flush();
    return as_boolean(ok);
}

}  // namespace

boolean FEN_PICTURE::save_pcx(const char* filename, const uint8_t* pal) const
{
    // The overwrite question may put another name into the working copy.
    char name[NAME_SIZE];
    if (!name_copy(name, sizeof name, filename))
        bug("File name is too long!", "save_pcx() - '%s'", filename);
    if (!pcx_may_write(name, sizeof name))
        return TRUE;

    const file_outcome written =
        replace_file(name_policy::dos, name, [&](FILE* f) { return write_pcx(f, *this, pal); });
    if (written)
        return TRUE;
    if (written.nothing_made) {
        errno = written.error.code;  // the system's error line of the report
        bug("Could not open file!", "wb - '%s'", name);
    }
    // A later failure left any earlier file of that name as it was; the caller goes on.
    pcx_not_written(name, written.why());
    return FALSE;
}
