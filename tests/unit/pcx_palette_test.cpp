#include <gtest/gtest.h>
#include <vector>
#include "pictures/pcx_palette.h"
#include "support/temp_dir.h"

namespace {

// A header of the given version and planes, 4 bytes of data, then the palette tail.
std::vector<uint8_t> pcx_bytes(uint8_t version, uint8_t bits, uint8_t planes, uint8_t marker)
{
    byte_builder b;
    b.u8(10).u8(version).u8(1).u8(bits).pad_to(65).u8(planes).pad_to(128);
    b.fill(4, 0xC1).u8(marker);
    for (unsigned i = 0; i < 256; ++i)
        b.u8(i).u8(255 - i).u8(i / 2);
    return b.bytes;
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
