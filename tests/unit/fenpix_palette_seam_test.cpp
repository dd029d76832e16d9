// fenpix palette's last look at a game file before it writes: a palette file or
// a full-screen IMG changed (or made) after it was planned from is left as it is.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "fenpix/commands.h"
#include "support/temp_dir.h"

TEST(FenpixPaletteSeam, AGameFileChangedWhileItsPaletteIsWrittenIsLeftAsItIs)
{
    struct change_case {
        const char* what;
        std::string target;  // a file in the test's folder
        bool into;           // --into, else -o
        bool exists;         // there before the run
        bool change_it;
        int status;
    };
    const change_case cases[] = {
        {"MAP.PAL, nothing changes it", "MAP.PAL", false, true, false, 0},
        {"MAP.PAL changed after it was planned from", "MAP.PAL", false, true, true, 1},
        {"a new MAP.PAL made by someone else meanwhile", "MAP.PAL", false, false, true, 1},
        {"a full-screen IMG, nothing changes it", "SCREEN.IMG", true, true, false, 0},
        {"a full-screen IMG changed meanwhile", "SCREEN.IMG", true, true, true, 1},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        std::string gpl = "GIMP Palette\n";
        for (int i = 0; i < 256; ++i)
            gpl += std::to_string(i) + " 0 0\n";
        dir.write_text("new.gpl", gpl);
        const std::vector<uint8_t> before(c.into ? 64768 : 768, 7);
        if (c.exists)
            dir.write(c.target, before);
        std::vector<uint8_t> meanwhile = before;
        meanwhile.back() = 9;

        palette_options options;
        options.source = dir.path("new.gpl");
        (c.into ? options.into : options.out) = dir.path(c.target);
        if (c.change_it)
            options.before_locking = [&] { dir.write(c.target, meanwhile); };
        EXPECT_EQ(run_palette(options), c.status);
        const std::vector<uint8_t> now = dir.read(c.target);
        if (c.change_it) {
            EXPECT_EQ(now, meanwhile) << "the change made meanwhile is kept";
            EXPECT_FALSE(dir.exists(c.target + ".bak")) << "nothing at all is written";
        } else {
            ASSERT_EQ(now.size(), before.size());
            EXPECT_EQ(now[now.size() - 768 + 3], 1 >> 2);
            EXPECT_EQ(now[now.size() - 1], 0);
            EXPECT_EQ(now[now.size() - 3], 255 >> 2);
            EXPECT_EQ(dir.read(c.target + ".bak"), before);
        }
    }
}
