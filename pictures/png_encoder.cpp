// PNG files written chunk by chunk, the pixels compressed with libdeflate: at its
// fastest level it takes about half the time of zlib's fastest through libpng,
// for files a quarter smaller (tools/bench_fenpix.sh). No libpng here, so the
// programs that only write PNG files (fenview's snapshots) do without it.
#include "pictures/png_encoder.h"
#include <libdeflate.h>
#include <algorithm>
#include <cstring>

namespace {

void put_be32(uint8_t* at, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data)
{
    uint8_t length[4];
    put_be32(length, static_cast<int32_t>(data.size()));
    out.insert(out.end(), length, length + 4);
    const size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uint8_t crc[4];
    put_be32(crc, static_cast<int32_t>(libdeflate_crc32(0, out.data() + type_at, out.size() - type_at)));
    out.insert(out.end(), crc, crc + 4);
}

// One compressor a thread and level, kept: making one costs more than a small picture.
libdeflate_compressor* compressor_for(int level)
{
    struct kept {
        int level = -1;
        libdeflate_compressor* c = nullptr;
        ~kept() { libdeflate_free_compressor(c); }
    };
    thread_local kept k;
    if (k.level != level) {
        libdeflate_free_compressor(k.c);
        k.c = libdeflate_alloc_compressor(level);
        k.level = k.c ? level : -1;
    }
    return k.c;
}

}  // namespace

std::vector<uint8_t> encode_indexed_png(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                                        std::span<const rgb8, 256> palette, png_offsets offsets,
                                        png_encode_options options)
{
    if (pixels.size() != size_t{width} * height || width == 0 || height == 0 || width > 0x7fffffff ||
        height > 0x7fffffff)
        return {};
    libdeflate_compressor* compressor = compressor_for(std::clamp(options.zlib_level, 1, 12));
    if (!compressor)
        return {};
    // Every row with the filter byte 0 (none) before it: indexed pictures compress
    // best unfiltered, and it is the quickest.
    std::vector<uint8_t> rows(size_t{width + 1} * height);
    for (size_t y = 0; y < height; ++y) {
        rows[y * (width + 1)] = 0;
        std::memcpy(&rows[y * (width + 1) + 1], pixels.data() + y * width, width);
    }
    std::vector<uint8_t> idat(libdeflate_zlib_compress_bound(compressor, rows.size()));
    idat.resize(libdeflate_zlib_compress(compressor, rows.data(), rows.size(), idat.data(), idat.size()));
    if (idat.empty())
        return {};

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.reserve(idat.size() + 1024);
    uint8_t ihdr[13];
    put_be32(ihdr, static_cast<int32_t>(width));
    put_be32(ihdr + 4, static_cast<int32_t>(height));
    ihdr[8] = 8;   // bits a pixel
    ihdr[9] = 3;   // indexed
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filtering (every row: none)
    ihdr[12] = 0;  // not interlaced
    put_chunk(out, "IHDR", ihdr);
    uint8_t plte[768];
    for (size_t i = 0; i < 256; ++i) {
        plte[i * 3] = palette[i].r;
        plte[i * 3 + 1] = palette[i].g;
        plte[i * 3 + 2] = palette[i].b;
    }
    put_chunk(out, "PLTE", plte);
    if (offsets.present) {
        // The same offsets in the registered oFFs chunk too, which general viewers
        // show (ImageMagick as the page offset); grAb is the one read back.
        uint8_t offs[9];
        put_be32(offs, offsets.x);
        put_be32(offs + 4, offsets.y);
        offs[8] = 0;  // in pixels
        put_chunk(out, "oFFs", offs);
        uint8_t grab[8];
        put_be32(grab, offsets.x);
        put_be32(grab + 4, offsets.y);
        put_chunk(out, "grAb", grab);
    }
    put_chunk(out, "IDAT", idat);
    put_chunk(out, "IEND", {});
    return out;
}
