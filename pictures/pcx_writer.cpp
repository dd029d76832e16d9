// The PCX encoder (pcx.h has the layout it writes).
#include <algorithm>
#include <cstring>
#include "pictures/little_endian.h"
#include "pictures/pcx.h"
#include "pictures/pcx_rle.h"

namespace {

constexpr uint8_t pcx_palette_marker = 0x0C;
constexpr size_t palette_block_bytes = 1 + 768;

// Gathers small pieces into whole blocks for `put`; the first refusal ends the putting.
class block_writer {
public:
    explicit block_writer(const pcx_sink& put) : put_(put) {}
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
    bool finish()
    {
        flush();
        return ok_;
    }

private:
    void flush()
    {
        if (ok_ && used_ > 0)
            ok_ = put_(std::span<const uint8_t>(buf_, used_));
        used_ = 0;
    }
    const pcx_sink& put_;
    uint8_t buf_[4096];
    size_t used_ = 0;
    bool ok_ = true;
};

// Byte by byte with the reference encoder; needs no heap.
bool encode_simply(uint16_t width, uint16_t height, std::span<const uint8_t> pixels,
                   std::span<const uint8_t, 768> vga_palette, const pcx_sink& put)
{
    block_writer out(put);
    out.put(pcx_file_header(width, height));
    pcx_encode_reference_to(pixels, width, [&](uint8_t b) { out.put(b); });
    out.put(pcx_palette_marker);
    for (uint8_t v : vga_palette)
        out.put(pcx_palette_value(v));
    return out.finish();
}

// Enough for the code of a 320 x 200 picture in one or two pieces, and small
// enough that a heap hands it out without mapping (and zeroing) fresh pages.
constexpr size_t encode_block_bytes = 32 * 1024;

}  // namespace

std::array<uint8_t, pcx_header_bytes> pcx_file_header(uint16_t width, uint16_t height)
{
    std::array<uint8_t, pcx_header_bytes> h{};
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = 8;
    put_le16(&h[8], static_cast<uint16_t>(width - 1));
    put_le16(&h[10], static_cast<uint16_t>(height - 1));
    put_le16(&h[12], 360);
    put_le16(&h[14], 360);
    h[65] = 1;
    put_le16(&h[66], width);
    put_le16(&h[68], 1);
    put_le16(&h[70], 1024);
    put_le16(&h[72], 768);
    return h;
}

// Whole rows at a time with the fast encoder, into one block that is put out
// whenever the next rows would not fit.
bool encode_pcx(uint16_t width, uint16_t height, std::span<const uint8_t> pixels,
                std::span<const uint8_t, 768> vga_palette, heap& work, const pcx_sink& put)
{
    const size_t row = width == 0 ? 1 : width;
    heap_block block(work, std::max(encode_block_bytes, pcx_encode_bound(row) + pcx_header_bytes + palette_block_bytes));
    if (!block)
        return encode_simply(width, height, pixels, vga_palette, put);
    const std::span<uint8_t> room(block.data(), block.size());
    size_t used = 0;
    bool ok = true;
    auto flush = [&] {
        ok = ok && (used == 0 || put(room.first(used)));
        used = 0;
        return ok;
    };

    const std::array<uint8_t, pcx_header_bytes> header = pcx_file_header(width, height);
    std::memcpy(room.data(), header.data(), header.size());
    used = header.size();
    for (size_t start = 0; start < pixels.size();) {
        size_t rows = (room.size() - used) / pcx_encode_bound(row);
        if (rows == 0) {
            if (!flush())
                return false;
            rows = room.size() / pcx_encode_bound(row);
        }
        const size_t count = std::min(rows * row, pixels.size() - start);
        used += pcx_encode_into(pixels.subspan(start, count), width, room.subspan(used));
        start += count;
    }
    if (room.size() - used < palette_block_bytes && !flush())
        return false;
    room[used++] = pcx_palette_marker;
    for (uint8_t v : vga_palette)
        room[used++] = pcx_palette_value(v);
    return flush();
}
