// The import's last look at a game file before it writes: a file changed after it
// was planned from (by the game, an editor, another run) is left as it was.
#include <gtest/gtest.h>
#include <array>
#include <string>
#include <vector>
#include "fenpix/commands.h"
#include "pictures/png_encoder.h"
#include "pictures/vga_colour.h"
#include "support/temp_dir.h"

namespace {

// One general-form IMG record of 2 x 2 pixels: offsets, size, an unused word, the
// pixel count, the pixels.
std::vector<uint8_t> two_by_two_img(uint8_t first_pixel)
{
    return {0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 4, 0, first_pixel, 2, 3, 4};
}

TEST(FenpixImport, AGameFileChangedWhileImportingIsLeftAsItWas)
{
    struct change_case {
        const char* what;
        bool change_it;
        int status;
    };
    const change_case cases[] = {
        {"nothing changes the file: the picture goes in", false, 0},
        {"the file changes after it was planned from", true, 1},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        std::vector<uint8_t> vga(768);
        for (size_t i = 0; i < vga.size(); ++i)
            vga[i] = static_cast<uint8_t>((i * 7 + i / 3) & 63);
        dir.write("game/MAP.PAL", vga);
        dir.write("game/PIC.IMG", two_by_two_img(1));
        const std::vector<uint8_t> pixels = {9, 8, 7, 6};
        const auto palette = expand_vga_palette(std::span<const uint8_t, 768>(vga.data(), 768));
        dir.write("edit.png", encode_indexed_png(2, 2, pixels, palette));

        const std::vector<uint8_t> changed_meanwhile = two_by_two_img(5);
        import_options options;
        options.picture = dir.path("edit.png");
        options.target = dir.path("game/PIC.IMG");
        options.at = 1;
        options.palette = dir.path("game/MAP.PAL");
        if (c.change_it)
            options.before_locking = [&] { dir.write("game/PIC.IMG", changed_meanwhile); };
        EXPECT_EQ(run_import(options), c.status);
        const std::vector<uint8_t> now = dir.read("game/PIC.IMG");
        if (c.change_it) {
            EXPECT_EQ(now, changed_meanwhile) << "the change made meanwhile is kept";
            EXPECT_FALSE(dir.exists("game/PIC.IMG.bak")) << "nothing at all is written";
        } else {
            ASSERT_EQ(now.size(), 16u);
            EXPECT_EQ(std::vector<uint8_t>(now.begin() + 12, now.end()), pixels);
        }
    }
}

}  // namespace
