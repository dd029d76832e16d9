// A folder's import writes its files in batches: a failure in the middle of one
// leaves each game file old or new, never cut, the manifest saying which, and the
// next run finishes the import.
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "fenpix/commands.h"
#include "fenpix/manifest.h"
#include "fenpix/output_files.h"
#include "pictures/png_encoder.h"
#include "pictures/vga_colour.h"
#include "platform/files/files_testing.h"
#include "support/temp_dir.h"

namespace {

constexpr int game_files = 9;

std::string game_name(int f) { return "game/PIC" + std::to_string(f) + ".IMG"; }

// One general-form IMG record of 2 x 2 pixels: offsets, size, an unused word, the
// pixel count, the pixels.
std::vector<uint8_t> two_by_two_img(const std::vector<uint8_t>& pixels)
{
    return {0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 4, 0, pixels.at(0), pixels.at(1), pixels.at(2), pixels.at(3)};
}
std::vector<uint8_t> old_pixels(int f) { return {uint8_t(f + 1), 2, 3, 4}; }
std::vector<uint8_t> new_pixels(int f) { return {uint8_t(f + 100), 9, 8, 7}; }

// The rename that puts PIC5.IMG in place fails.
int rename_failing_for_pic5(const char* from, const char* to)
{
    if (std::strstr(to, "PIC5.IMG") && !std::strstr(to, ".bak")) {
        errno = EIO;
        return -1;
    }
    return std::rename(from, to);
}

// Each game file is old or new; the manifest's checksum of each picture is the
// one the game file holds. How many are new.
int expect_whole_and_recorded(const temp_dir& dir)
{
    std::vector<manifest_file> listed;
    EXPECT_EQ(load_manifest(dir.path("edit"), listed), "");
    int written = 0;
    for (int f = 0; f < game_files; ++f) {
        SCOPED_TRACE(game_name(f));
        const std::vector<uint8_t> now = dir.read(game_name(f));
        const bool is_new = now == two_by_two_img(new_pixels(f));
        EXPECT_TRUE(is_new || now == two_by_two_img(old_pixels(f))) << "the file is whole, old or new";
        written += is_new;
        bool found = false;
        for (const manifest_file& m : listed)
            if (m.source.ends_with("PIC" + std::to_string(f) + ".IMG")) {
                found = true;
                EXPECT_EQ(m.pictures.size(), 1u);
                if (m.pictures.size() != 1)
                    continue;
                EXPECT_EQ(m.pictures[0].checksum, pixel_checksum(is_new ? new_pixels(f) : old_pixels(f)))
                    << "the manifest says what the game file holds";
            }
        EXPECT_TRUE(found);
    }
    return written;
}

TEST(FenpixImportBatches, AFailureInTheMiddleOfABatchLeavesFilesWholeAndTheManifestSayingWhich)
{
    temp_dir dir;
    std::vector<uint8_t> vga(768);
    for (size_t i = 0; i < vga.size(); ++i)
        vga[i] = static_cast<uint8_t>((i * 7 + i / 3) & 63);
    dir.write("game/MAP.PAL", vga);
    for (int f = 0; f < game_files; ++f)
        dir.write(game_name(f), two_by_two_img(old_pixels(f)));
    export_options ex;
    ex.paths = {dir.path("game")};
    ex.out_dir = dir.path("edit");
    ASSERT_EQ(run_export(ex), 0);
    std::vector<manifest_file> listed;
    ASSERT_EQ(load_manifest(dir.path("edit"), listed), "");
    ASSERT_EQ(listed.size(), static_cast<size_t>(game_files));
    const auto palette = expand_vga_palette(std::span<const uint8_t, 768>(vga.data(), 768));
    for (const manifest_file& m : listed) {
        const int f = std::stoi(m.source.substr(m.source.rfind("PIC") + 3));
        dir.write("edit/" + m.pictures.at(0).output, encode_indexed_png(2, 2, new_pixels(f), palette));
    }

    struct run_case {
        const char* what;
        bool failing;
        int status;
        int written;
    };
    // The files go in batches of 1, 2, 4, ...: PIC5.IMG is in the middle of the third.
    const run_case runs[] = {
        {"the rename of PIC5.IMG fails", true, 1, game_files - 1},
        {"the next run writes it", false, 0, game_files},
    };
    for (const run_case& r : runs) {
        SCOPED_TRACE(r.what);
        file_ops ops{};
        ops.rename = rename_failing_for_pic5;
        if (r.failing)
            set_file_ops(&ops);
        import_options options;
        options.dir = dir.path("edit");
        options.jobs = 3;
        const int status = run_import(options);
        set_file_ops(nullptr);
        EXPECT_EQ(status, r.status);
        EXPECT_EQ(expect_whole_and_recorded(dir), r.written);
        EXPECT_EQ(dir.exists("game/PIC5.IMG"), true);
    }
}

// A picture file changed after its game file was planned and checked (by an
// editor still saving) is not what was checked: that game file is left as it was.
TEST(FenpixImportBatches, APictureChangedAfterItWasCheckedLeavesItsFileAsItWas)
{
    temp_dir dir;
    std::vector<uint8_t> vga(768);
    for (size_t i = 0; i < vga.size(); ++i)
        vga[i] = static_cast<uint8_t>((i * 5 + i / 7) & 63);
    dir.write("game/MAP.PAL", vga);
    for (int f = 0; f < game_files; ++f)
        dir.write(game_name(f), two_by_two_img(old_pixels(f)));
    export_options ex;
    ex.paths = {dir.path("game")};
    ex.out_dir = dir.path("edit");
    ASSERT_EQ(run_export(ex), 0);
    std::vector<manifest_file> listed;
    ASSERT_EQ(load_manifest(dir.path("edit"), listed), "");
    const auto palette = expand_vga_palette(std::span<const uint8_t, 768>(vga.data(), 768));
    std::string pic4_output;
    for (const manifest_file& m : listed) {
        const int f = std::stoi(m.source.substr(m.source.rfind("PIC") + 3));
        dir.write("edit/" + m.pictures.at(0).output, encode_indexed_png(2, 2, new_pixels(f), palette));
        if (f == 4)
            pic4_output = m.pictures.at(0).output;
    }
    ASSERT_FALSE(pic4_output.empty());
    import_options options;
    options.dir = dir.path("edit");
    options.jobs = 2;
    options.before_locking = [&] {
        const std::vector<uint8_t> other = {50, 51, 52, 53};
        dir.write("edit/" + pic4_output, encode_indexed_png(2, 2, other, palette));
    };
    EXPECT_EQ(run_import(options), 1);
    EXPECT_EQ(dir.read(game_name(4)), two_by_two_img(old_pixels(4)));
    EXPECT_EQ(expect_whole_and_recorded(dir), game_files - 1);
}

}  // namespace
