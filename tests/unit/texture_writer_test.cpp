/*
 * Saves loaded texture records through save_texture and compares the files on disk byte for byte
 * with expected ones. The usual path is to build a file, write it to a work folder, load it into
 * the fixture's record, save it with or without a PCX picture, and derive the expected bytes from
 * the original. The offsets used follow one layout: the entry table starts at byte 26, an entry
 * takes 20 bytes and a picture header 28. Picture positions passed to save_texture count from 1.
 * The file operations can be swapped for failing ones, a setting that outlasts a test unless it is
 * reset.
 */
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>
#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "support/texture_builder.h"
#include "driver/texture_files.h"
#include "textures/texture.h"
#include "textures/texture_layout.h"
#include "textures/texture_writer.h"

namespace {

// What a written file holds for a loaded one: the same bytes, except that the last
// 12 bytes of every table entry are zeros.
std::vector<uint8_t> with_zeroed_entries(std::vector<uint8_t> bytes, int entries)
{
    // The first 8 bytes of an entry are kept. For entry 1 the zeros start at 26 + 20 + 8 = 54 and
    // end before 66, where entry 2 would begin.
    for (int i = 0; i < entries; ++i)
        std::fill_n(bytes.begin() + 26 + 20 * i + 8, 12, 0);
    return bytes;
}

// A PCX picture of the given size over pixels the test owns.
struct pcx_fixture {
    // The vector holds one byte more than the picture needs, so 64 by 64 gives 4097 bytes, of
    // which drawn() returns 4096. pic.buffer points into this object's own vector, so a copy of
    // the fixture would still point at the pixels of the source.
    pcx_fixture(int width, int height, unsigned seed)
        : pixels(texture_pattern(static_cast<size_t>(width) * static_cast<size_t>(height) + 1, seed))
    {
        pic.header.width = static_cast<int16_t>(width);
        pic.header.height = static_cast<int16_t>(height);
        pic.buffer = pixels.data();
    }
    std::vector<uint8_t> drawn() const { return {pixels.begin(), pixels.end() - 1}; }

    std::vector<uint8_t> pixels;
    PCX_PICTURE pic;
};

// Overwrites in place and never grows the vector, so pos plus the size of what must not pass its
// end.
void put(std::vector<uint8_t>& bytes, size_t pos, const std::vector<uint8_t>& what)
{
    std::copy(what.begin(), what.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos));
}

// Gives each test its own folder and a freshly initialised record. The tests pass the bare file
// name to load_texture and save_texture but read results through folder.dir(), so both have to
// lead to the same directory.
class TextureSave : public ::testing::Test {
protected:
    void SetUp() override { texture.init(); }
    void TearDown() override
    {
        // Runs even when an assertion ends a test early, so failing operations, whose table is a
        // local of that test, do not stay set for the next one.
        set_file_ops(nullptr);
        texture.destroy();
    }

    // Writes the fixture as TEXTURE.210 and loads it; returns its bytes.
    std::vector<uint8_t> load(const texture_builder& t)
    {
        const std::vector<uint8_t> bytes = t.bytes();
        folder.dir().write(name, bytes);
        // Tests that loop over cases load into the same record again, so the blocks of the
        // previous case are released first.
        texture.destroy();
        num_pic = 0;
        // A fatal ASSERT cannot be used here, because googletest allows it only in functions that
        // return void.
        EXPECT_EQ(load_texture(name, &texture, &num_pic), TRUE);
        return bytes;
    }
    std::vector<uint8_t> on_disk(const char* file = "TEXTURE.210") const { return folder.dir().read(file); }

    const char* name = "TEXTURE.210";
    work_folder folder;
    TEXTURE_TYPE texture;
    int16_t num_pic = 0;
};

TEST_F(TextureSave, WritingBackWithNoPictureReplacedGivesTheSameBytes)
{
    struct round_trip_case {
        const char* what;
        texture_builder file;
    };
    texture_builder single_with_trailing = texture_single_picture();
    single_with_trailing.append(texture_pattern(300, 8));
    texture_builder gaps_with_trailing = texture_two_groups_with_gaps();
    gaps_with_trailing.append({9, 8, 7, 6});
    texture_builder early_nul = texture_single_picture();
    // As a C string this description ends after four characters. The 19 bytes after the NUL are
    // all nonzero, so a save that stopped at the NUL would show up as a difference.
    early_nul.description({'R', 'E', 'E', 'D', 0, 'x', 'y', 'z', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    texture_builder same_offset;
    // Two entries end at 26 + 2 * 20 = 66, where both point to one shared header, and its 28 bytes
    // put the pixels at 94. The 2048 bytes are two blocks of 16 * 64.
    same_offset.entry(66).entry(66).picture(66, 16, 64).pixels_at(94, 2048, 20);
    const round_trip_case cases[] = {
        {"a single picture", texture_single_picture()},
        {"a single picture and a trailing block", single_with_trailing},
        {"a description with an early NUL keeps all 24 bytes", early_nul},
        {"a group of four", texture_group_of_four()},
        {"two entries with the same offset", same_offset},
        {"a stored height that is no multiple of 4 comes back as read", texture_group_with_height_6()},
        {"gap bytes between the regions are kept, the trailing block after the data ending last",
         gaps_with_trailing},
        {"37 pictures in four groups", texture_many_pictures(37, 37)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> original = load(c.file);
        const std::vector<uint8_t> want = with_zeroed_entries(original, num_pic);
        // All three positions lie outside 1 to num_pic, so no picture is replaced and the null PCX
        // pointer is accepted.
        for (int16_t image_pos : {int16_t{0}, int16_t{-1}, static_cast<int16_t>(num_pic + 1)}) {
            SCOPED_TRACE(image_pos);
            // The previous save left the expected bytes on disk. Without putting the original
            // back, a save that wrote nothing would pass.
            folder.dir().write(name, original);
            ASSERT_EQ(save_texture(name, &texture, nullptr, num_pic, image_pos), TRUE);
            EXPECT_EQ(on_disk(), want);
        }
    }
}

// The groups are the record's own: loading another texture file in between (one
// picture alone, where this one has a group of four) does not change how this
// one is written back.
TEST_F(TextureSave, TheGroupsOfTheRecordsOwnLoadAreWritten)
{
    const std::vector<uint8_t> bytes = load(texture_group_of_four());
    {
        TEXTURE_TYPE other;
        other.init();
        int16_t other_count = 0;
        folder.dir().write("TEXTURE.211", texture_single_picture().bytes());
        ASSERT_EQ(load_texture("TEXTURE.211", &other, &other_count), TRUE);
        other.destroy();
    }
    ASSERT_EQ(save_texture(name, &texture, nullptr, num_pic, 0), TRUE);
    EXPECT_EQ(on_disk(), with_zeroed_entries(bytes, num_pic));
}

TEST_F(TextureSave, ReplacesOnlyThePicturesOwnBlock)
{
    // image_pos counts from 1, while block_at is the byte in the file where that picture's pixels
    // start. For a single picture that is 26 + 20 + 28 = 74; for four entries and four headers in
    // a row it is 26 + 80 + 112 = 218.
    struct replace_case {
        const char* what;
        texture_builder file;
        int16_t image_pos;
        size_t block_at;
        int width, height;
    };
    const replace_case cases[] = {
        {"a single picture", texture_single_picture(), 1, 74, 64, 64},
        {"picture 0 of a group of four: the others stay where they were", texture_group_of_four(), 1, 218, 64, 64},
        {"picture 2 of a group of four: the third block after the last header", texture_group_of_four(), 3,
         218 + 2 * 4096, 64, 64},
        {"the picture alone in the group read second", texture_two_groups_with_gaps(), 2, 228, 16, 8},
        {"the second member of the group read first", texture_two_groups_with_gaps(), 3, 458, 64, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> original = load(c.file);
        const pcx_fixture pcx(c.width, c.height, 200);
        ASSERT_EQ(save_texture(name, &texture, &pcx.pic, num_pic, c.image_pos), TRUE);
        std::vector<uint8_t> want = with_zeroed_entries(original, num_pic);
        // Only this block and the zeroed entry bytes may differ from the original, so a neighbour
        // that moved or changed fails the comparison.
        put(want, c.block_at, pcx.drawn());
        EXPECT_EQ(on_disk(), want);
    }
}

TEST_F(TextureSave, ReplacedPictureOfStoredHeight6KeepsTheRestOfItsBlock)
{
    const std::vector<uint8_t> original = load(texture_group_with_height_6());
    // The stored height 6 divided by 4 rounds down to one row of 64 pixels, though the block in
    // the file is 96 bytes long.
    ASSERT_EQ(texture.pics[1]->height, 1);
    const pcx_fixture pcx(64, 1, 201);
    ASSERT_EQ(save_texture(name, &texture, &pcx.pic, num_pic, 2), TRUE);
    std::vector<uint8_t> want = with_zeroed_entries(original, num_pic);
    // Two entries and two headers end at 26 + 40 + 56 = 122, and the first picture's 128 bytes
    // bring the second block to 250.
    put(want, 250, pcx.drawn());  // 64 bytes of the 96; the last 32 stay as they were
    EXPECT_EQ(on_disk(), want);

    // And it reads back as the picture that was put in, the group still in place.
    texture.destroy();
    num_pic = 0;
    ASSERT_EQ(load_texture(name, &texture, &num_pic), TRUE);
    EXPECT_EQ(std::vector<uint8_t>(texture.pics[1]->buffer, texture.pics[1]->buffer + 64), pcx.drawn());
    // The first picture must still hold its original pattern, which shows that the replacement did
    // not spill into the block before it.
    EXPECT_EQ(std::vector<uint8_t>(texture.pics[0]->buffer, texture.pics[0]->buffer + 128), texture_pattern(128, 30));
}

TEST_F(TextureSave, FileThatVanishedIsWrittenFromTheRecordOverZeros)
{
    texture_builder t = texture_two_groups_with_gaps();
    t.append({9, 8, 7});
    const std::vector<uint8_t> original = load(t);
    // No NEW.210 exists yet, so there is no old file to take gap bytes from. Table, headers,
    // pixels and the trailing block still come from the record.
    ASSERT_EQ(save_texture("NEW.210", &texture, nullptr, num_pic, 0), TRUE);
    std::vector<uint8_t> want = with_zeroed_entries(original, num_pic);
    // These two ranges are the gaps between regions. The second starts where the 16 by 8 picture
    // at 228 ends: 228 + 128 = 356.
    std::fill(want.begin() + 114, want.begin() + 200, 0);
    std::fill(want.begin() + 356, want.begin() + 366, 0);
    EXPECT_EQ(on_disk("NEW.210"), want);
}

TEST_F(TextureSave, NumPic0IsTakenAs1)
{
    const std::vector<uint8_t> original = load(texture_group_of_four());
    ASSERT_EQ(save_texture("NEW.210", &texture, nullptr, 0, 0), TRUE);
    // Entry 0 and picture header 0 only, but the pixel data of every group listed.
    std::vector<uint8_t> want(original.size(), 0);
    // The first 46 bytes are the 26 before the table plus one entry, whose last 12 bytes, from 34
    // on, are then zeroed. Header 0 takes 106 to 134; the other three entries and the other three
    // headers stay zero.
    std::copy(original.begin(), original.begin() + 46, want.begin());
    std::fill_n(want.begin() + 34, 12, 0);
    std::copy(original.begin() + 106, original.begin() + 134, want.begin() + 106);
    std::copy(original.begin() + 218, original.end(), want.begin() + 218);
    EXPECT_EQ(on_disk("NEW.210"), want);
}

// Reports no items written, with the error code of a full disk.
size_t failing_write(const void*, size_t, size_t, FILE*)
{
    errno = ENOSPC;
    return 0;
}
int failing_flush(FILE*)
{
    errno = ENOSPC;
    return EOF;
}
// Really closes the stream before reporting failure, so the test leaks no open file and only the
// result seen by the caller is false.
int failing_close(FILE* f)
{
    std::fclose(f);
    errno = EIO;
    return EOF;
}
// Moves nothing, so a finished temporary file is still there for save_texture to remove.
int failing_rename(const char*, const char*)
{
    errno = EXDEV;
    return -1;
}

TEST_F(TextureSave, FailedWriteLeavesTheOldFileAsItWas)
{
    struct failure_case {
        const char* what;
        file_ops ops;
    };
    // Each case replaces one operation and leaves the other members of file_ops at their defaults,
    // so the save gets as far as the step under test.
    const failure_case cases[] = {
        {"a write fails", {.write = failing_write}},
        {"the flush fails", {.flush = failing_flush}},
        {"the close fails", {.close = failing_close}},
        {"the rename fails", {.rename = failing_rename}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> original = load(texture_group_of_four());
        const pcx_fixture pcx(64, 64, 202);
        set_file_ops(&c.ops);
        EXPECT_EQ(save_texture(name, &texture, &pcx.pic, num_pic, 2), FALSE);
        // Reset before the checks and before the next case loads its file, so that neither runs
        // with the failing operation.
        set_file_ops(nullptr);
        EXPECT_EQ(on_disk(), original);
        // The listing is compared as a whole, so any further name in the folder fails the test.
        EXPECT_EQ(folder.dir().list(), (std::vector<std::string>{"TEXTURE.210", "texerr.txt"}))
            << "no temporary file is left behind";
    }
}

TEST_F(TextureSave, RefusesWhatItCannotWriteSafely)
{
    const std::vector<uint8_t> original = load(texture_group_of_four());
    // One row short of the 64 by 64 picture it would replace.
    const pcx_fixture wrong_size(64, 63, 203);
    EXPECT_EQ(save_texture(name, &texture, &wrong_size.pic, num_pic, 1), FALSE) << "a PCX picture of another size";
    EXPECT_EQ(save_texture(name, &texture, nullptr, num_pic, 1), FALSE) << "no PCX picture for a position";
    EXPECT_EQ(on_disk(), original);

    TEXTURE_TYPE empty;
    empty.init();
    // A loaded record is saved with a null picture and position 0 in other tests, so here the
    // refusal comes from the record itself.
    EXPECT_EQ(save_texture(name, &empty, nullptr, 1, 0), FALSE) << "a record that was never loaded";
    EXPECT_EQ(on_disk(), original);
}

// The same change made by fenview (the record written back with a PCX picture
// in place of one) and by fenpix (only the changed blocks patched) gives the same
// file, but for the 12 bytes of every table entry that fenview writes as zeros.
TEST_F(TextureSave, FenviewAndFenpixWriteTheSameFileForTheSameChange)
{
    struct change_case {
        const char* what;
        texture_builder file;
        int16_t image_pos;
        int width, height;
    };
    texture_builder gaps_with_trailing = texture_two_groups_with_gaps();
    gaps_with_trailing.append({9, 8, 7, 6});
    const change_case cases[] = {
        {"a single picture", texture_single_picture(), 1, 64, 64},
        {"picture 2 of a group of four", texture_group_of_four(), 3, 64, 64},
        {"a member whose block is longer than its rows", texture_group_with_height_6(), 2, 64, 1},
        {"the second member of the group read first, gaps and a trailing block kept", gaps_with_trailing, 3, 64, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> original = load(c.file);
        const pcx_fixture pcx(c.width, c.height, 204);
        ASSERT_EQ(save_texture(name, &texture, &pcx.pic, num_pic, c.image_pos), TRUE);
        const std::vector<uint8_t> by_fenview = on_disk();

        texture_layout layout;
        // The layout is read from the bytes kept in memory, because the file on disk already holds
        // the save made by fenview.
        ASSERT_EQ(read_texture_layout(original, layout, program_heap()), "");
        const texture_picture_place& place = layout.pictures[static_cast<size_t>(c.image_pos - 1)];
        const std::vector<uint8_t> rows = pcx.drawn();
        // The change takes an index from 0, so position 3 becomes picture 2. The offsets are
        // passed on unchanged from the layout, which leaves the pixels as the only difference.
        const texture_change change{c.image_pos - 1, place.x_offset, place.y_offset, rows};
        std::vector<uint8_t> by_fenpix;
        ASSERT_EQ(rewrite_texture(original, layout, std::span(&change, 1), program_heap(), by_fenpix), "");
        // Shows that the patch took effect, so the comparison below is not between two unchanged
        // files.
        EXPECT_NE(by_fenpix, original);
        EXPECT_EQ(with_zeroed_entries(by_fenpix, num_pic), by_fenview);
    }
}

}  // namespace
