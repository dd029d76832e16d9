/*
 * Makes repeatable pictures in memory and builds CIF, texture and PCX files around them.
 * make_picture hands kind, size and seed over to the painter for that kind, so equal arguments
 * give equal pictures within a build. cif_file and texture_file call it themselves with the
 * picture's index as the seed, while pcx_file takes pixels from its caller. They return whole
 * files as byte vectors, which write_file puts on disk. Only the scratch folder's path is kept
 * between calls: the first request creates the folder and arranges its removal at exit.
 */
#include "bench_pictures.h"
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include "pictures/pcx_rle.h"
#include "pictures/pcx_rle_testing.h"
#include "tests/support/cif_encode.h"

namespace bench {

const char* kind_name(kind k)
{
    switch (k) {
    case kind::noise: return "noise";
    case kind::flat: return "flat";
    case kind::plasma: return "plasma";
    case kind::high: return "high";
    case kind::photo: return "photo";
    }
    return "?";
}

namespace {

std::vector<uint8_t> noise(unsigned width, unsigned height, std::mt19937& random)
{
    std::uniform_int_distribution<int> value(0, 255);
    std::vector<uint8_t> out(size_t{width} * height);
    for (uint8_t& v : out)
        v = static_cast<uint8_t>(value(random));
    return out;
}

// Bands of values 8 apart from a base the variant picks, a rectangle of 0xD0 in
// the upper left quarter and one of 0x80 to the right.
std::vector<uint8_t> flat(unsigned width, unsigned height, unsigned seed)
{
    std::vector<uint8_t> out(size_t{width} * height);
    const unsigned base = 16 + seed % 8;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // Multiplying before dividing spreads eight bands over the height: with 200 rows, y =
            // 24 gives 192 / 200 = 0 and y = 25 gives 1, so each band is 25 rows.
            unsigned v = base + 8 * (y * 8 / height);
            if (x >= width / 4 && x < width / 2 && y >= height / 4 && y < height / 2)
                v = 0xD0;
            else if (x >= width / 2 + width / 8 && x < width - width / 8 && y >= height / 3 && y < height - height / 6)
                v = 0x80;
            out[size_t{y} * width + x] = static_cast<uint8_t>(v);
        }
    }
    return out;
}

// Four waves summed, in 32 levels (3, 11, ... 251), the fraction between two
// levels dithered with the 4 x 4 Bayer matrix; the variant shifts the waves.
std::vector<uint8_t> plasma(unsigned width, unsigned height, unsigned seed)
{
    static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint8_t> out(size_t{width} * height);
    const double shift = 37.0 * seed;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const double fx = x + shift, fy = y + shift / 3;
            const double f = std::sin(fx / 23) + std::sin(fy / 13) + std::sin((fx + fy) / 31) +
                             std::sin(std::sqrt(fx * fx + fy * fy) / 17);
            // The sum of four sines lies in -4 to 4, so level lies in 0 to 31 and the cast below
            // rounds down.
            const double level = (f + 4) / 8 * 31;
            const int below = static_cast<int>(level);
            // At level 10.4 the fraction is 6.4 sixteenths, which beats matrix entries 0 to 5: six
            // of every 16 pixels go up to level 11 (byte 91), the rest stay at 10 (byte 83).
            const bool up = (level - below) * 16 > bayer[y % 4][x % 4] + 0.5;
            const int q = std::min(31, below + (up ? 1 : 0));
            out[size_t{y} * width + x] = static_cast<uint8_t>(q * 8 + 3);
        }
    }
    return out;
}

std::vector<uint8_t> short_runs(unsigned width, unsigned height, std::mt19937& random)
{
    std::uniform_int_distribution<int> value(0xC0, 0xFF), run(1, 3);
    std::vector<uint8_t> out(size_t{width} * height);
    // Runs ignore row ends, and the last is cut where the buffer is full. Neighbouring runs that
    // draw the same value join into a longer one.
    for (size_t i = 0; i < out.size();) {
        const auto v = static_cast<uint8_t>(value(random));
        for (int n = run(random); n > 0 && i < out.size(); --n)
            out[i++] = v;
    }
    return out;
}

// A field that changes by about one palette step every three pixels, with
// grain: one pixel in ten is moved a step up or down. Runs are two to three
// pixels long on average, a third of them single pixels.
std::vector<uint8_t> photo(unsigned width, unsigned height, std::mt19937& random)
{
    std::uniform_real_distribution<double> phase(0, 6.283);
    std::uniform_real_distribution<double> unit(0, 1);
    const double p1 = phase(random), p2 = phase(random), p3 = phase(random);
    const double k1 = 0.004 + 0.002 * unit(random), k2 = 0.01 + 0.01 * unit(random);
    std::vector<uint8_t> out(size_t{width} * height);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const double f = 128 + 60 * std::sin(x * k1 + y * 0.011 + p1) + 50 * std::sin(y * k2 - x * 0.003 + p2) +
                             12 * std::sin((x + 2.0 * y) * 0.02 + p3);
            double v = std::floor(f);
            const double grain = unit(random);
            if (grain < 0.05)
                v -= 1;
            else if (grain < 0.1)
                v += 1;
            // The waves swing at most 122 about 128, so with grain v stays within 5 to 251. The
            // clamp starts to matter if the amplitudes are raised.
            out[size_t{y} * width + x] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
    return out;
}

void put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void put16_at(std::vector<uint8_t>& out, size_t at, unsigned v)
{
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

std::vector<uint8_t> make_picture(kind k, unsigned width, unsigned height, unsigned seed)
{
    // The kind enters by its number in the enum, so reordering the enumerators changes the random
    // pictures. Flat and plasma don't use the generator; they work from size and seed alone.
    std::mt19937 random(seed * 7919u + static_cast<unsigned>(k) * 104729u + width * 31u + height);
    switch (k) {
    case kind::noise: return noise(width, height, random);
    case kind::flat: return flat(width, height, seed);
    case kind::plasma: return plasma(width, height, seed);
    case kind::high: return short_runs(width, height, random);
    case kind::photo: return photo(width, height, random);
    }
    return {};
}

std::vector<uint8_t> cif_file(kind k, picture_size size, unsigned count, bool compressed)
{
    std::vector<uint8_t> out;
    const unsigned pixels = size.width * size.height;
    for (unsigned i = 0; i < count; ++i) {
        const std::vector<uint8_t> picture = make_picture(k, size.width, size.height, i);
        put16(out, i);
        put16(out, 0);
        put16(out, size.width);
        put16(out, size.height);
        put16(out, 0);
        if (!compressed) {
            put16(out, pixels);
            out.insert(out.end(), picture.begin(), picture.end());
            continue;
        }
        const std::vector<uint8_t> codes = cif_encode(picture);
        // Any size field but width x height marks a compressed record.
        const unsigned size_field = (codes.size() + 64) & 0xFFFF;
        // At 64 x 64, 4032 bytes of codes plus the 64 filler bytes make 4096, the very value of a
        // stored picture, so 4097 is written instead.
        put16(out, size_field == pixels ? size_field + 1 : size_field);
        out.insert(out.end(), 64, 0xEE);
        out.insert(out.end(), codes.begin(), codes.end());
    }
    return out;
}

std::vector<uint8_t> texture_file(kind k, picture_size size, unsigned count)
{
    // Groups of 4, 4 and 1 pictures, over and over.
    std::vector<unsigned> groups;
    for (unsigned left = count, g = 0; left > 0; ++g) {
        const unsigned members = std::min(left, g % 3 == 2 ? 1u : 4u);
        groups.push_back(members);
        left -= members;
    }
    std::vector<uint8_t> out;
    put16(out, 0x0210);
    const std::string description = "BENCH TEXTURES          ";
    out.insert(out.end(), description.begin(), description.begin() + 24);
    const size_t table = out.size();
    // Reserves 20 zero bytes per picture, filled in below once each header's offset is known. With
    // 16 pictures the first header starts at 26 + 320 = 346.
    out.resize(table + size_t{20} * count, 0);

    const unsigned stored_width = size.width / 4;
    unsigned p = 0;
    for (const unsigned members : groups) {
        for (unsigned m = 0; m < members; ++m) {
            const size_t entry = table + size_t{20} * (p + m);
            put16_at(out, entry, 0x0101);
            // Taken before the header is appended, so it points at the header's first byte. entry
            // is an index, not a pointer, because appending can move the vector's storage.
            const auto offset = static_cast<uint32_t>(out.size());
            for (unsigned b = 0; b < 4; ++b)
                out[entry + 2 + b] = static_cast<uint8_t>(offset >> (8 * b));
            put16_at(out, entry + 6, 0x0202);
            put16(out, p + m);
            put16(out, 0);
            put16(out, stored_width);
            // A 64 x 64 picture is entered as 16 by 256 in a group of several and as 16 by 64 when
            // alone.
            put16(out, members > 1 ? size.height * 4 : size.height);
            out.insert(out.end(), 20, 0x5A);
        }
        for (unsigned m = 0; m < members; ++m) {
            const std::vector<uint8_t> picture = make_picture(k, size.width, size.height, p + m);
            out.insert(out.end(), picture.begin(), picture.end());
        }
        p += members;
    }
    out.insert(out.end(), 100, 0x77);  // a trailing block
    return out;
}

std::vector<uint8_t> pcx_file(const std::vector<uint8_t>& pixels, picture_size size)
{
    std::vector<uint8_t> out(128, 0);
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    // The header holds the last column and row, not the size: 320 x 200 gives 319 and 199.
    put16_at(out, 8, size.width - 1);
    put16_at(out, 10, size.height - 1);
    out[65] = 1;
    put16_at(out, 66, size.width);
    const std::vector<uint8_t> codes = pcx_encode_reference(pixels, size.width);
    out.insert(out.end(), codes.begin(), codes.end());
    out.push_back(0x0C);
    for (int i = 0; i < 768; ++i)
        out.push_back(static_cast<uint8_t>((i % 64) << 2));
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write; buffered
    // bytes may also fail only when they are flushed here.
    return std::fclose(f) == 0 && ok;
}

namespace {
std::string made_folder;
void remove_folder()
{
    // The error_code form reports a failed removal without throwing; an exception leaving an
    // atexit handler would end the process through std::terminate.
    std::error_code ec;
    std::filesystem::remove_all(made_folder, ec);
}
}  // namespace

const std::string& scratch_folder()
{
    if (made_folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "fenview-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string that ends in six of
        // them.
        if (!mkdtemp(pattern.data())) {
            std::perror("fenview bench: mkdtemp");
            std::exit(1);
        }
        // Set only after success, so a non-empty path means the folder was made and its removal is
        // registered just once.
        made_folder = pattern;
        std::atexit(remove_folder);
    }
    return made_folder;
}

}  // namespace bench
