// Palette files of paint programs: the first byte chooses the format, the rest is
// the file. Whatever the bytes, the reader returns colours or a reason, never
// both, within its bounds; a palette read and written again in its format reads
// back as the same colours, and a game palette's bytes come back as read.
#include <cstdint>
#include <span>
#include "fuzz_input.h"
#include "pictures/palette_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const auto format = static_cast<palette_format>(data[0] % 6);
    const std::span<const uint8_t> file(data + 1, size - 1);
    palette_data read;
    const std::string why = read_palette(file, format, read);
    if (!why.empty()) {
        FUZZ_CHECK(read.colours.empty() && !read.vga);
        return 0;
    }
    FUZZ_CHECK(!read.colours.empty() && read.colours.size() <= most_palette_colours);
    if (format == palette_format::game) {
        FUZZ_CHECK(read.vga && read.colours.size() == 256);
        FUZZ_CHECK(*game_palette_bytes(read) == *read.vga);
        return 0;
    }
    const std::vector<uint8_t> again = write_palette(format, read.colours, read.name, 1);
    FUZZ_CHECK(!again.empty());
    palette_data back;
    FUZZ_CHECK(read_palette(again, format, back).empty());
    if (format == palette_format::png)
        back.colours.resize(read.colours.size());  // a swatch's PLTE has 256 entries
    FUZZ_CHECK(back.colours == read.colours);
    return 0;
}
