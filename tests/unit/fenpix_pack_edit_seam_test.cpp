// pack and edit take a last look at the file under its lock before they write:
// one changed after it was planned from (by an editor, another run) is left as it
// was, and a name taken meanwhile is not written over without --force.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "fenpix/commands.h"
#include "pictures/png_encoder.h"
#include "pictures/vga_colour.h"
#include "support/temp_dir.h"

namespace {

// One general-form record of 2 x 2 pixels.
std::vector<uint8_t> two_by_two(uint8_t first_pixel)
{
    return {0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 4, 0, first_pixel, 2, 3, 4};
}

std::vector<uint8_t> twice(const std::vector<uint8_t>& record)
{
    std::vector<uint8_t> file = record;
    file.insert(file.end(), record.begin(), record.end());
    return file;
}

struct seam_case {
    const char* what;
    bool pack;       // else edit
    bool force;      // pack: --force
    bool exists;     // the file is there when the command starts
    bool change_it;  // and is written (or made) by someone else before the lock
    int status;
};

}  // namespace

TEST(FenpixPackEdit, AFileChangedBeforeTheLockIsLeftAsItWas)
{
    const seam_case cases[] = {
        {"edit, nothing meanwhile", false, false, true, false, 0},
        {"edit, the file changed meanwhile", false, false, true, true, 1},
        {"pack, nothing meanwhile", true, false, false, false, 0},
        {"pack, the name taken meanwhile", true, false, false, true, 1},
        {"pack --force, the name taken meanwhile: replaced, its backup made", true, true, false, true, 0},
    };
    for (const seam_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        std::vector<uint8_t> vga(768);
        for (size_t i = 0; i < vga.size(); ++i)
            vga[i] = static_cast<uint8_t>((i * 7 + i / 3) & 63);
        dir.write("MAP.PAL", vga);
        const auto palette = expand_vga_palette(std::span<const uint8_t, 768>(vga.data(), 768));
        dir.write("new.png", encode_indexed_png(2, 2, std::vector<uint8_t>{9, 8, 7, 6}, palette));
        const std::vector<uint8_t> old_file = twice(two_by_two(1));
        const std::vector<uint8_t> meanwhile = twice(two_by_two(5));
        if (c.exists)
            dir.write("PICS.CIF", old_file);
        const auto change = [&] { dir.write("PICS.CIF", meanwhile); };
        int status = -1;
        if (c.pack) {
            pack_options options;
            options.pictures = {dir.path("new.png")};
            options.out = dir.path("PICS.CIF");
            options.palette = dir.path("MAP.PAL");
            options.force = c.force;
            if (c.change_it)
                options.before_locking = change;
            status = run_pack(options);
        } else {
            edit_options options;
            options.file = dir.path("PICS.CIF");
            options.steps = {{edit_step::kind::remove, 1, 0, 0, 0, {}}};
            if (c.change_it)
                options.before_locking = change;
            status = run_edit(options);
        }
        EXPECT_EQ(status, c.status);
        const std::vector<uint8_t> now = dir.read("PICS.CIF");
        if (c.status != 0) {
            EXPECT_EQ(now, meanwhile) << "the change made meanwhile is kept";
            EXPECT_FALSE(dir.exists("PICS.CIF.bak")) << "nothing at all is written";
        } else if (c.pack) {
            EXPECT_EQ(now, (std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 4, 0, 9, 8, 7, 6}));
            EXPECT_EQ(dir.exists("PICS.CIF.bak"), c.change_it);
            if (c.change_it) {
                EXPECT_EQ(dir.read("PICS.CIF.bak"), meanwhile);
            }
        } else {
            EXPECT_EQ(now, two_by_two(1));
            EXPECT_EQ(dir.read("PICS.CIF.bak"), old_file);
        }
    }
}
