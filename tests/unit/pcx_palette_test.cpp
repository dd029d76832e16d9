#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "driver/pcx_files.h"
#include "pictures/pcx_palette.h"
#include "support/temp_dir.h"

namespace {

// A header of the given version and planes, 4 bytes of data, then the palette tail.
std::vector<uint8_t> pcx_bytes(uint8_t version, uint8_t bits, uint8_t planes, uint8_t marker)
{
    // Sized once: growing it byte by byte from empty makes GCC's -O2 size checks
    // see regions smaller than the ones written.
    std::vector<uint8_t> b(128 + 4 + 1 + 768, 0);
    b[0] = 10;
    b[1] = version;
    b[2] = 1;
    b[3] = bits;
    b[65] = planes;
    std::fill_n(b.begin() + 128, 4, uint8_t{0xC1});
    b[132] = marker;
    for (size_t i = 0; i < 256; ++i) {
        b[133 + 3 * i] = static_cast<uint8_t>(i);
        b[134 + 3 * i] = static_cast<uint8_t>(255 - i);
        b[135 + 3 * i] = static_cast<uint8_t>(i / 2);
    }
    return b;
}

TEST(PcxPalette, ReadFromTheEndOfAVersion5File)
{
    temp_dir dir;
    dir.write("P.PCX", pcx_bytes(5, 8, 1, 0x0C));
    const auto colours = read_pcx_palette(dir.path("p.pcx").c_str());
    ASSERT_TRUE(colours);
    EXPECT_EQ((*colours)[0], (rgb8{0, 255, 0}));
    EXPECT_EQ((*colours)[200], (rgb8{200, 55, 100}));
}

TEST(PcxPalette, NoneWhereTheFileHasNone)
{
    struct none_case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The header and the palette with no pixel data: one byte short of the least.
    std::vector<uint8_t> short_file = pcx_bytes(5, 8, 1, 0x0C);
    short_file.erase(short_file.begin() + 128, short_file.begin() + 133);
    const none_case cases[] = {
        {"no 0x0C before the last 768 bytes", pcx_bytes(5, 8, 1, 0x0D)},
        {"version 3", pcx_bytes(3, 8, 1, 0x0C)},
        {"three planes", pcx_bytes(5, 8, 3, 0x0C)},
        {"4 bits a pixel", pcx_bytes(5, 4, 1, 0x0C)},
        {"shorter than a header and a palette", short_file},
        {"an empty file", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("P.PCX", c.bytes);
        EXPECT_FALSE(read_pcx_palette(dir.path("P.PCX").c_str()));
    }
    temp_dir dir;
    EXPECT_FALSE(read_pcx_palette(dir.path("NONE.PCX").c_str()));
}

}  // namespace
