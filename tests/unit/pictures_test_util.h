#pragma once
// Small fixture builders shared by the picture-file tests.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include "pictures/fen_picture.h"
#include "driver/pcx_files.h"
#include "pictures/pcx.h"
#include "platform/process/heap.h"
#include "support/picture_array.h"
#include "support/temp_dir.h"
#include "driver/with_flags.h"
#include "driver/run_settings.h"
#include "pictures/limits.h"

namespace pictures_test {

inline std::vector<uint8_t> filled(size_t count, uint8_t value)
{
    return std::vector<uint8_t>(count, value);
}

inline std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    // A plain loop: GCC 12 warns wrongly about insert() after a one-byte vector.
    a.reserve(a.size() + b.size());
    for (const uint8_t v : b)
        a.push_back(v);
    return a;
}

// Pixels in runs of random length (1 to max_run) and value, the same for the same
// seed, so every run length and break shows up and a failure can be reproduced.
inline std::vector<uint8_t> seeded_runs(size_t count, uint32_t seed, size_t max_run = 140)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> length(1, max_run);
    std::uniform_int_distribution<int> value(0, 255);
    std::vector<uint8_t> out;
    out.reserve(count);
    while (out.size() < count) {
        const auto v = static_cast<uint8_t>(value(random));
        const size_t n = std::min(length(random), count - out.size());
        out.insert(out.end(), n, v);
    }
    return out;
}

// One general-form record: 12-byte header, then the given bytes.
inline std::vector<uint8_t> img_record(int x, int y, unsigned width, unsigned height, unsigned size,
                                       const std::vector<uint8_t>& data, unsigned unused = 0)
{
    byte_builder b;
    b.u16(static_cast<unsigned>(x) & 0xFFFF).u16(static_cast<unsigned>(y) & 0xFFFF);
    b.u16(width).u16(height).u16(unused).u16(size).append(data);
    return b.bytes;
}

// An uncompressed record of width x height pixels.
inline std::vector<uint8_t> plain_record(int x, int y, unsigned width, unsigned height,
                                         const std::vector<uint8_t>& pixels)
{
    return img_record(x, y, width, height, width * height, pixels);
}

// A loaded-looking record owning a copy of `pixels` (image_size = pixels.size()).
inline void set_picture(FEN_PICTURE& p, int16_t x, int16_t y, uint16_t width, uint16_t height,
                        const std::vector<uint8_t>& pixels)
{
    p.destroy();
    p.x_offset = x;
    p.y_offset = y;
    p.width = width;
    p.height = height;
    p.image_size = static_cast<int32_t>(pixels.size());
    p.buffer = static_cast<uint8_t*>(heap_alloc(pixels.size() + 1));
    if (!pixels.empty())
        std::memcpy(p.buffer, pixels.data(), pixels.size());
}

// The PCX file the encoder makes of `pixels` (rows of `width`) and a 768-byte VGA palette.
inline std::vector<uint8_t> pcx_file_bytes(uint16_t width, uint16_t height, std::span<const uint8_t> pixels,
                                           std::span<const uint8_t> vga_palette, heap& work = program_heap())
{
    std::vector<uint8_t> file;
    encode_pcx(width, height, pixels, std::span<const uint8_t, 768>(vga_palette.data(), 768), work,
               [&file](std::span<const uint8_t> piece) {
                   file.insert(file.end(), piece.begin(), piece.end());
                   return true;
               });
    return file;
}

// A PCX picture in memory, as load_pcx leaves it, freed however the test ends.
struct pcx_holder {
    PCX_PICTURE pcx;
    pcx_holder() = default;
    pcx_holder(int16_t width, int16_t height, const std::vector<uint8_t>& pixels)
    {
        pcx.header.width = width;
        pcx.header.height = height;
        pcx.buffer = static_cast<uint8_t*>(heap_alloc(pixels.size() + 1));
        if (!pixels.empty())
            std::memcpy(pcx.buffer, pixels.data(), pixels.size());
    }
    ~pcx_holder() { heap_free(pcx.buffer); }
    pcx_holder(const pcx_holder&) = delete;
    pcx_holder& operator=(const pcx_holder&) = delete;
    std::vector<uint8_t> pixels() const
    {
        const size_t n = size_t(pcx.header.width) * size_t(pcx.header.height);
        return pcx.buffer ? std::vector<uint8_t>(pcx.buffer, pcx.buffer + n) : std::vector<uint8_t>{};
    }
};

// For death tests: the fatal report goes to standard output, which the death
// test does not see, so send it to standard error first.
inline void report_on_stderr()
{
    std::fflush(stdout);
    dup2(2, 1);
}

}  // namespace pictures_test
