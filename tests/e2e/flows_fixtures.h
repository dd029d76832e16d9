#pragma once
// Small picture, PCX and texture files built in code for the view, export and
// conversion tests, and a reader for the PCX files the program writes.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "pictures/little_endian.h"

// A run that reached its closing report after a refused conversion or a failed
// write the user asked for ends as a fatal report does, so a script sees the failure.
constexpr int exit_failed = exit_fatal;

namespace flows {

// A palette whose brightest entry is 200 (the text colour), every other entry dim
// and distinct: entry i is (i / 8, i % 32, 40 - i / 8) clipped to 6 bits.
constexpr int text_colour = 200;
inline std::vector<uint8_t> palette_bytes()
{
    std::vector<uint8_t> pal;
    for (int i = 0; i < 256; ++i) {
        if (i == text_colour) {
            pal.insert(pal.end(), {63, 63, 63});
            continue;
        }
        pal.push_back(static_cast<uint8_t>((i / 8) & 63));
        pal.push_back(static_cast<uint8_t>(i % 32));
        pal.push_back(static_cast<uint8_t>(40 - i / 8 > 0 ? 40 - i / 8 : 0));
    }
    return pal;
}

// Pixels that differ from picture to picture: seed, seed + 1, ... below 0xA2.
inline std::vector<uint8_t> pixels(size_t count, unsigned seed)
{
    std::vector<uint8_t> px(count);
    for (size_t i = 0; i < count; ++i)
        px[i] = static_cast<uint8_t>((seed * 17 + i * 3) % 0xA0 + 1);
    return px;
}

struct picture {
    int16_t x = 0;
    int16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    std::vector<uint8_t> px;
};

inline picture make_picture(uint16_t w, uint16_t h, unsigned seed, int16_t x = 3, int16_t y = 4)
{
    return {x, y, w, h, pixels(size_t{w} * h, seed)};
}

// An uncompressed general-form record, as the picture writer writes it.
inline void record(byte_builder& b, const picture& p)
{
    b.u16(static_cast<uint16_t>(p.x)).u16(static_cast<uint16_t>(p.y)).u16(p.width).u16(p.height).u16(0);
    b.u16(static_cast<unsigned>(p.px.size())).append(p.px);
}

inline std::vector<uint8_t> picture_file(const std::vector<picture>& pics)
{
    byte_builder b;
    for (const picture& p : pics)
        record(b, p);
    return b.bytes;
}

// A compressed CIF record: size field other than w x h, 64 skipped bytes, then
// every pixel as a run of one (0xA2, value).
inline void compressed_record(byte_builder& b, const picture& p)
{
    b.u16(static_cast<uint16_t>(p.x)).u16(static_cast<uint16_t>(p.y)).u16(p.width).u16(p.height).u16(0x5A5A);
    b.u16(static_cast<unsigned>(64 + 2 * p.px.size())).fill(64, 0xEE);
    for (const uint8_t v : p.px)
        b.u8(0xA2).u8(v);
}

// The game palette as the program writes it into PCX files: each value times 4.
inline std::vector<uint8_t> pcx_palette_bytes(const std::vector<uint8_t>& game = palette_bytes())
{
    std::vector<uint8_t> out;
    for (const uint8_t v : game)
        out.push_back(static_cast<uint8_t>(v << 2));
    return out;
}

// A PCX file as other writers make it: window from 0, 0, every pixel coded as a
// run of one, lines padded to an even length, the palette after 0x0C (by default
// the game palette of palette_bytes, as a picture exported by the program and
// edited in a program that keeps the palette).
inline std::vector<uint8_t> pcx_file(uint16_t w, uint16_t h, const std::vector<uint8_t>& px,
                                     const std::vector<uint8_t>& palette = pcx_palette_bytes())
{
    const unsigned line = w + (w % 2);
    byte_builder b;
    b.u8(10).u8(5).u8(1).u8(8).u16(0).u16(0).u16(w - 1u).u16(h - 1u).u16(72).u16(72).fill(48, 0);
    b.u8(0).u8(1).u16(line).u16(1).pad_to(128);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < line; ++x)
            b.u8(0xC1).u8(x < w ? px[size_t{y} * w + x] : 0);
    }
    b.u8(0x0C).append(palette);
    return b.bytes;
}

// A PCX file the program wrote, taken apart.
struct pcx_contents {
    std::vector<uint8_t> header;   // the 128 bytes
    unsigned width = 0;            // from the window
    unsigned height = 0;
    std::vector<uint8_t> px;       // decoded, rows of width pixels
    std::vector<uint8_t> palette;  // the 768 bytes after 0x0C
    bool well_formed = false;      // data decoded to exactly the picture, 0x0C, 768 bytes, end
};

inline unsigned le16(const std::vector<uint8_t>& b, size_t at)
{
    return get_le16(b.data() + at);
}

inline pcx_contents read_pcx(const std::vector<uint8_t>& file)
{
    pcx_contents c;
    if (file.size() < 128)
        return c;
    c.header.assign(file.begin(), file.begin() + 128);
    c.width = le16(file, 8) - le16(file, 4) + 1;
    c.height = le16(file, 10) - le16(file, 6) + 1;
    const size_t want = size_t{c.width} * c.height;
    size_t at = 128;
    size_t column = 0;
    while (c.px.size() < want && at < file.size()) {
        const uint8_t code = file[at++];
        size_t run = 1;
        uint8_t value = code;
        if (code >= 0xC0) {
            run = code - 0xC0u;
            if (at >= file.size())
                return c;
            value = file[at++];
        }
        if (column + run > c.width)
            return c;  // our writer never runs a code across the end of a row
        c.px.insert(c.px.end(), run, value);
        column = (column + run) % c.width;
    }
    if (c.px.size() != want || at >= file.size() || file[at] != 0x0C || file.size() != at + 1 + 768)
        return c;
    c.palette.assign(file.begin() + static_cast<long>(at) + 1, file.end());
    c.well_formed = true;
    return c;
}

// One texture picture of a fixture: its stored width (in fours) and stored height,
// where its 28-byte header goes, and its pixel block.
struct texture_picture {
    uint16_t stored_width = 0;
    uint16_t stored_height = 0;
    uint32_t offset = 0;
    std::vector<uint8_t> block;
};

// The file header (type, 24-byte description), the table (type1, offset, type2,
// 12 zero bytes per entry), each picture's header at its offset and, for pictures
// alone in their group, its block right after the header; then `trailing`.
// Pictures must be given in file order.
inline std::vector<uint8_t> texture_file(const std::string& description, const std::vector<texture_picture>& pics,
                                         const std::vector<uint8_t>& trailing = {})
{
    byte_builder b;
    std::string text = description;
    text.resize(24, '\0');
    b.u16(1).text(text);
    for (const texture_picture& p : pics)
        b.u16(0x0101).u32(p.offset).u16(0x0002).fill(12, 0);
    for (const texture_picture& p : pics) {
        EXPECT_EQ(b.size(), p.offset) << "texture fixture out of order";
        b.u16(0).u16(0).u16(p.stored_width).u16(p.stored_height).fill(20, 0).append(p.block);
    }
    b.append(trailing);
    return b.bytes;
}

// Three single pictures of 8 x 2 pixels, headers 44 bytes apart (no neighbours).
inline std::vector<texture_picture> three_texture_pictures()
{
    std::vector<texture_picture> pics;
    uint32_t at = 26 + 20 * 3;
    for (unsigned i = 0; i < 3; ++i) {
        pics.push_back({2, 2, at, pixels(16, 40 + i)});
        at += 28 + 16;
    }
    return pics;
}

inline run_options with_keys(std::string keys)
{
    run_options options;
    options.keys = std::move(keys);
    return options;
}

// Checks that every text appears in `out`, each after the one before.
inline void expect_in_order(const std::string& out, const std::vector<std::string>& texts)
{
    size_t at = 0;
    for (const std::string& t : texts) {
        const size_t found = out.find(t, at);
        EXPECT_NE(found, std::string::npos) << "missing, or out of order: \"" << t << "\"\nin:\n" << out;
        if (found == std::string::npos)
            return;
        at = found + t.size();
    }
}

}  // namespace flows
