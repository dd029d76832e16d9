/*
 * Checks how a texture file is read into a record: the entry table, the pictures and their groups,
 * the block after the pixel data, and the text report written to texerr.txt on the way. Fixtures
 * are built byte by byte, written to a temporary folder and loaded, then the record, the error
 * code and the whole report are compared. The helpers at the top rebuild the expected report in
 * the reader's order: entry lines, picture headers, then groups. Loads that run out of memory end
 * the process, so these run in child processes whose exit status and output are checked.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "platform/process/exit_hooks.h"
#include "platform/process/heap.h"
#include "support/texture_builder.h"
#include "driver/texture_files.h"
#include "textures/texture.h"
#include "util/genutil.h"

namespace {

// The report's lines, for the builder's default type words 0x0101 and 0x0202.
std::string entry_line(unsigned type1 = 0x0101, unsigned type2 = 0x0202)
{
    char line[80];
    std::snprintf(line, sizeof line, "  FOUND THT = 0x%04X (%5u),  0x%04X (%5u)\n", type1, type1, type2, type2);
    return line;
}

std::string entry_lines(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += entry_line();
    return out;
}

// Takes the numbers as the report gives them: stored width x 4, and the stored height before a
// group divides it by 4, so a group member shown as 64 x 64 is reported as 64 x 256. The width is
// a long because a 16-bit stored width can give up to 0xFFFF x 4 = 262140.
std::string picture_lines(int x, int y, long width, int height)
{
    char line[200];
    std::snprintf(line, sizeof line,
                  "Reading Texture Picture Header:\n   x_offset = %4d,   y_offset = %4d\n"
                  "      width = %4ld,     height = %4d\n\n",
                  x, y, width, height);
    return line;
}

// The line break comes before the group, and a space follows each member, the last one too, so a
// report ends with a space and no line break.
std::string group_line(int g, std::initializer_list<int> members)
{
    std::string out = "\nImage Group " + std::to_string(g) + ": ";
    for (int m : members)
        out += std::to_string(m) + " ";
    return out;
}

// The report of texture_single_picture().
std::string single_picture_texerr()
{
    return entry_line() + picture_lines(3, -2, 64, 64) + group_line(0, {0});
}

// The report of texture_many_pictures(pictures, ...): every entry, picture and group.
std::string many_pictures_texerr(int pictures)
{
    std::string out = entry_lines(pictures);
    for (int p = 0; p < pictures; ++p)
        out += picture_lines(0, 0, 4, 4);
    // Ten pictures fill a group: 37 pictures give groups 0 to 3, the last with members 30 to 36.
    for (int g = 0; g * 10 < pictures; ++g) {
        out += "\nImage Group " + std::to_string(g) + ": ";
        for (int p = g * 10; p < std::min(pictures, g * 10 + 10); ++p)
            out += std::to_string(p) + " ";
    }
    return out;
}

std::vector<uint8_t> bytes_of(const uint8_t* p, size_t n)
{
    return std::vector<uint8_t>(p, p + n);
}

// Keeps one record through all the loads of a test, so a test can load several files in turn.
// init() runs once, in SetUp; after that destroy() alone has to leave the record fit for the next
// load, and it must also accept a record that holds nothing, as at the first load.
class TextureLoad : public ::testing::Test {
protected:
    void SetUp() override { texture.init(); }
    void TearDown() override { texture.destroy(); }

    // Writes the fixture and loads it into a fresh record.
    boolean load(const texture_builder& t, const char* name = "TEXTURE.210")
    {
        folder.dir().write(name, t.bytes());
        texture.destroy();
        num_pic = 0;
        // A value set beforehand, so a failure test sees whether the reader stored a code of its
        // own.
        err_code = 99;
        return load_texture(name, &texture, &num_pic, &err_code);
    }
    std::string texerr() const { return folder.dir().read_text("texerr.txt"); }

    work_folder folder;
    TEXTURE_TYPE texture;
    int16_t num_pic = 0;
    uint16_t err_code = 0;  // the error kind the last load gave
};

TEST_F(TextureLoad, SinglePicture)
{
    ASSERT_EQ(load(texture_single_picture()), TRUE);
    EXPECT_EQ(num_pic, 1);
    EXPECT_EQ(texture.type, 0x0210);
    EXPECT_STREQ(texture.text, "MARSH TILES OF THE FEN  ");
    ASSERT_NE(texture.header[0], nullptr);
    EXPECT_EQ(texture.header[0]->type1, 0x0101);
    // The smallest proper offset: 2 bytes of type word, 24 of description and one 20-byte entry.
    EXPECT_EQ(texture.header[0]->offset, 46u);
    EXPECT_EQ(texture.header[0]->type2, 0x0202);
    EXPECT_EQ(bytes_of(texture.header[0]->extra_header, 12), std::vector<uint8_t>(12, 0xE1));
    // The 28-byte header is four 16-bit values, x, y, width and height, and 20 further bytes that
    // are kept as they are.
    const TEXTURE_PIC* pic = texture.pics[0];
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->x_offset, 3);
    EXPECT_EQ(pic->y_offset, -2);
    EXPECT_EQ(pic->width, 64);
    EXPECT_EQ(pic->height, 64);
    EXPECT_EQ(pic->image_size, 4096);
    EXPECT_EQ(pic->rle, FALSE);
    EXPECT_EQ(bytes_of(pic->extra_header, 20), std::vector<uint8_t>(20, 0x5A));
    ASSERT_NE(pic->buffer, nullptr);
    EXPECT_EQ(bytes_of(pic->buffer, 4096), texture_pattern(4096, 1));
    EXPECT_EQ(texture.header[1], nullptr);
    EXPECT_EQ(texture.pics[1], nullptr);
    EXPECT_EQ(texture.extra_file, nullptr);
    EXPECT_EQ(texture.extra_file_length, 0u);
    EXPECT_EQ(texture.table_cut, FALSE);
    // Each group's list of picture numbers ends with -1, and a group that begins with -1 ends the
    // list of groups. Code that walks the groups relies on both.
    EXPECT_EQ(texture.groups[0][0], 0);
    EXPECT_EQ(texture.groups[0][1], -1);
    EXPECT_EQ(texture.groups[1][0], -1);
    // The whole report, as the tools that read it expect it; no line break at its end.
    EXPECT_EQ(texerr(),
              "  FOUND THT = 0x0101 (  257),  0x0202 (  514)\n"
              "Reading Texture Picture Header:\n"
              "   x_offset =    3,   y_offset =   -2\n"
              "      width =   64,     height =   64\n"
              "\n"
              "\nImage Group 0: 0 ");
}

TEST_F(TextureLoad, GroupOfFourSharesOneRunAfterTheLastHeader)
{
    // Four entries put the headers at 106, 134, 162 and 190, and the shared run at 190 + 28 = 218.
    // Each member owns 16 x 256 = 4096 bytes of it, which are 64 rows of 64 pixels.
    ASSERT_EQ(load(texture_group_of_four()), TRUE);
    ASSERT_EQ(num_pic, 4);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const TEXTURE_PIC* pic = texture.pics[k];
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->x_offset, k);
        EXPECT_EQ(pic->width, 64);
        EXPECT_EQ(pic->height, 64) << "256 stored, divided by 4 in a shared group";
        EXPECT_EQ(pic->image_size, 4096);
        EXPECT_EQ(bytes_of(pic->buffer, 4096), texture_pattern(4096, 10 + static_cast<unsigned>(k)));
    }
    EXPECT_EQ(std::vector<int16_t>(texture.groups[0], texture.groups[0] + 5), (std::vector<int16_t>{0, 1, 2, 3, -1}));
    EXPECT_EQ(texture.groups[1][0], -1);
    EXPECT_EQ(texture.extra_file, nullptr);
    EXPECT_EQ(texerr(), entry_lines(4) + picture_lines(0, 0, 64, 256) + picture_lines(1, 0, 64, 256) +
                            picture_lines(2, 0, 64, 256) + picture_lines(3, 0, 64, 256) + group_line(0, {0, 1, 2, 3}));
}

TEST_F(TextureLoad, TwoEntriesWithTheSameOffsetAreOneGroupOfTwo)
{
    texture_builder t;
    // Equal offsets count as neighbours. The one header at 66 serves both entries, but each
    // picture gets its own block from the run: 16 x 64 = 1024 bytes at 94, and the next 1024 at
    // 1118.
    t.entry(66).entry(66).picture(66, 16, 64).pixels_at(94, 1024, 20).pixels_at(1118, 1024, 21);
    ASSERT_EQ(load(t), TRUE);
    ASSERT_EQ(num_pic, 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(texture.pics[k]->width, 64);
        EXPECT_EQ(texture.pics[k]->height, 16);
        EXPECT_EQ(texture.pics[k]->image_size, 1024);
        EXPECT_EQ(bytes_of(texture.pics[k]->buffer, 1024), texture_pattern(1024, 20 + static_cast<unsigned>(k)));
    }
    EXPECT_EQ(texerr(), entry_lines(2) + picture_lines(0, 0, 64, 64) + picture_lines(0, 0, 64, 64) + group_line(0, {0, 1}));
}

TEST_F(TextureLoad, MemberOfStoredHeight6ShowsOneRowAndOwnsItsWholeBlock)
{
    ASSERT_EQ(load(texture_group_with_height_6()), TRUE);
    // 6 / 4 is rounded down to one row of 64 pixels, while the block is 16 x 6 = 96 bytes. The
    // buffer must hold all 96, so image_size may be more than width x height; code that steps
    // through the run has to use image_size.
    const TEXTURE_PIC* pic = texture.pics[1];
    EXPECT_EQ(pic->width, 64);
    EXPECT_EQ(pic->height, 1);
    EXPECT_EQ(pic->image_size, 96) << "stored width x stored height";
    EXPECT_EQ(bytes_of(pic->buffer, 96), texture_pattern(96, 31));
    EXPECT_EQ(texture.pics[0]->height, 2);
    EXPECT_EQ(bytes_of(texture.pics[0]->buffer, 128), texture_pattern(128, 30));
    EXPECT_EQ(texture.extra_file, nullptr);
    EXPECT_EQ(texerr(), entry_lines(2) + picture_lines(0, 0, 64, 8) + picture_lines(0, 0, 64, 6) + group_line(0, {0, 1}));
}

TEST_F(TextureLoad, TrailingBlockIsEverythingAfterTheDataThatEndsLast)
{
    struct trailing_case {
        const char* what;
        std::vector<uint8_t> extra;
    };
    const trailing_case cases[] = {
        {"a file ending with its pixel data has none", {}},
        {"one byte after it", {0x77}},
        {"a longer block, held whole", texture_pattern(1000, 99)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The picture's data ends at 46 + 28 + 4096 = 4170, so whatever is appended there is the
        // trailing block. The report does not mention it, hence the same text in every case.
        texture_builder t = texture_single_picture();
        t.append(c.extra);
        ASSERT_EQ(load(t), TRUE);
        EXPECT_EQ(texerr(), single_picture_texerr());
        EXPECT_EQ(texture.extra_file_length, c.extra.size());
        if (c.extra.empty()) {
            EXPECT_EQ(texture.extra_file, nullptr);
        } else {
            ASSERT_NE(texture.extra_file, nullptr);
            EXPECT_EQ(bytes_of(texture.extra_file, c.extra.size()), c.extra);
        }
    }

    // Two groups: the one read first ends last, and the block follows it.
    texture_builder t = texture_two_groups_with_gaps();
    // The end has to be the furthest one over all groups. Taking the end of the group read last
    // would count pixel data of the first group as part of the trailing block.
    t.append({1, 2, 3});
    ASSERT_EQ(load(t), TRUE);
    EXPECT_EQ(texture.extra_file_length, 3u);
    EXPECT_EQ(bytes_of(texture.extra_file, 3), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(bytes_of(texture.pics[1]->buffer, 128), texture_pattern(128, 3));
}

TEST_F(TextureLoad, TypeWord)
{
    struct type_case {
        const char* what;
        uint16_t type;
        boolean want;
    };
    // Only 0x0080 is refused; the neighbouring 0x0081 and both extremes load. The type is stored
    // in the record even when the file is refused, and the one report line then stands in place of
    // the entry lines.
    const type_case cases[] = {
        {"0x0080 is not a texture file", 0x0080, FALSE},
        {"0 is accepted", 0x0000, TRUE},
        {"0xFFFF is accepted", 0xFFFF, TRUE},
        {"0x0081 is accepted", 0x0081, TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        texture_builder t(c.type);
        t.entry(46).picture(46, 16, 64).pixels_at(74, 4096, 1);
        ASSERT_EQ(load(t), c.want);
        EXPECT_EQ(texture.type, c.type);
        if (c.want == FALSE) {
            EXPECT_EQ(err_code, ERR_INVALID_FILE_TYPE);
            EXPECT_EQ(num_pic, 0);
            EXPECT_EQ(texerr(), "Invalid Texture File Type = 0x0080 (  128)\n");
        } else {
            EXPECT_EQ(texerr(), entry_line() + picture_lines(0, 0, 64, 64) + group_line(0, {0}));
        }
    }
}

TEST_F(TextureLoad, DescriptionKeepsAll24Bytes)
{
    // No NUL among the 24 bytes, so the text needs a 25th byte for its terminator; without it the
    // string comparison would run on into the next field.
    texture_builder full = texture_single_picture();
    full.description(std::vector<uint8_t>{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L',
                                          'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X'});
    ASSERT_EQ(load(full), TRUE);
    EXPECT_STREQ(texture.text, "ABCDEFGHIJKLMNOPQRSTUVWX");

    const std::vector<uint8_t> early_nul = {'R', 'E', 'E', 'D', 0, 'x', 'y', 'z', 1, 2, 3, 4,
                                            5,   6,   7,   8,   9, 10,  11,  12,  13, 14, 15, 16};
    texture_builder early = texture_single_picture();
    early.description(early_nul);
    ASSERT_EQ(load(early), TRUE);
    EXPECT_EQ(texerr(), single_picture_texerr()) << "the description is not reported";
    EXPECT_STREQ(texture.text, "REED");
    // The bytes behind an early NUL are compared as well: the description is copied whole, not as
    // a string.
    EXPECT_EQ(bytes_of(reinterpret_cast<const uint8_t*>(texture.text), 24), early_nul);
}

TEST_F(TextureLoad, TableEndsAtEntry0sPictureHeader)
{
    struct table_case {
        const char* what;
        texture_builder file;
        int16_t want_entries;
        boolean want_cut;
        std::string want_texerr;  // empty: the pictures are whatever the table's bytes say
    };
    // Two more entries follow the first, with an offset that would show up as extra report lines
    // if the reader went on past entry 0's header.
    auto one_entry = [](uint32_t offset) {
        texture_builder t;
        t.entry(offset).entry(5000).entry(5000);
        return t;
    };
    // The table is read entry by entry until the position reaches entry 0's offset. After one
    // entry the position is 46, so offsets 46, 30 and 0 all stop it there, and at least one entry
    // is read. With 120 entries the header stands at 26 + 20 x 120 = 2426; the reader stops after
    // 100, sets table_cut and still succeeds.
    const table_case cases[] = {
        {"offset 46: one entry", one_entry(46), 1, FALSE, ""},
        {"offset 30, inside the entry: one entry", one_entry(30), 1, FALSE, ""},
        {"offset 0: one entry", one_entry(0), 1, FALSE, ""},
        {"26 + 20 x 2: two entries", texture_many_pictures(2, 2), 2, FALSE, many_pictures_texerr(2)},
        {"26 + 20 x 37: 37 entries", texture_many_pictures(37, 37), 37, FALSE, many_pictures_texerr(37)},
        {"26 + 20 x 100: 100 entries, all of them", texture_many_pictures(100, 100), 100, FALSE,
         many_pictures_texerr(100)},
        {"a table of 120 entries is cut at 100 and loads", texture_many_pictures(100, 120), 100, TRUE,
         many_pictures_texerr(100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const boolean result = load(c.file);
        EXPECT_EQ(num_pic, c.want_entries);
        EXPECT_EQ(texture.table_cut, c.want_cut);
        if (c.want_texerr.empty()) {
            // With these offsets the picture header is read from bytes of the table or the file's
            // start, so only the number of entry lines before the first picture is fixed, and the
            // result is not checked.
            EXPECT_TRUE(texerr().starts_with(entry_lines(c.want_entries) + "Reading"));
            continue;
        }
        EXPECT_EQ(result, TRUE);
        EXPECT_EQ(texerr(), c.want_texerr);
        for (int p = 0; p < c.want_entries; ++p)
            ASSERT_NE(texture.pics[p]->buffer, nullptr) << p;
    }
    // Looks at the record left by the last case, the table cut at 100, so that case has to stay
    // last.
    EXPECT_EQ(texture.groups[9][9], 99) << "the last of ten full groups";
}

TEST_F(TextureLoad, StoredWidth16383IsTheWidestThatFits)
{
    texture_builder t;
    // The width in pixels is the stored width x 4: 16383 x 4 = 65532 fits in 16 bits, 16384 x 4 =
    // 65536 does not.
    t.entry(46).picture(46, 16383, 1).pixels_at(74, 65532, 5);
    ASSERT_EQ(load(t), TRUE);
    EXPECT_EQ(texture.pics[0]->width, 65532);
    EXPECT_EQ(texture.pics[0]->image_size, 65532);
    EXPECT_EQ(bytes_of(texture.pics[0]->buffer, 65532), texture_pattern(65532, 5));
}

// Each failure row: the result, the code, the report so far, and a record that
// destroy() releases completely.
TEST_F(TextureLoad, FailureRows)
{
    struct failure_case {
        const char* what;
        texture_builder file;
        uint16_t want_code;
        int16_t want_entries;
        std::string want_texerr;
    };
    texture_builder short_description;
    // Leaves the type word and 8 of the 24 description bytes, so nothing has been reported yet.
    short_description.cut_to(10);

    texture_builder entry_cut;  // entry 2 ends inside its last 12 bytes
    // Entry 2 starts at 26 + 40 = 66. Its first 8 bytes, up to 74, are there and give a report
    // line, but just 2 of its last 12 are: three lines are reported and two entries counted.
    entry_cut.entry(200).entry(200).entry(200).cut_to(26 + 40 + 10);

    // The table ends at 26 + 20 x 11 = 246, and offsets 28 apart make all eleven one group, one
    // more than a group holds. Neither this file nor the next has a picture header, and none is
    // reported: grouping comes before the headers are read.
    texture_builder eleven;
    for (uint32_t k = 0; k < 11; ++k)
        eleven.entry(246 + 28 * k);

    // Offsets 300 apart put each picture in a group of its own, and the fifty-first is one too
    // many.
    texture_builder fifty_one;
    for (uint32_t k = 0; k < 51; ++k)
        fifty_one.entry(1046 + 300 * k);

    // Where a header has no bytes at all, its fields are reported as if filled with 0xFF: offsets
    // of -1, a width of 0xFFFF x 4 and a height of 65535. The line is written before the load
    // fails.
    texture_builder header_beyond;
    header_beyond.entry(66).entry(5000).picture(66, 16, 64);
    texture_builder header_at_end;
    header_at_end.entry(66).entry(94).picture(66, 16, 64);
    texture_builder header_cut;
    // Ten of the header's 28 bytes: x 1, y 2, stored width 4, height 8, and 2 of the 20 further
    // bytes. The four values are complete, so the report shows them, with the width as 16.
    header_cut.entry(66).entry(94).picture(66, 16, 64).bytes_at(94, {1, 0, 2, 0, 4, 0, 8, 0, 9, 9});

    texture_builder block_cut = texture_group_of_four();
    // Two whole blocks after the run's start at 218, and 100 bytes of the third.
    block_cut.cut_to(218 + 2 * 4096 + 100);

    texture_builder block_beyond_file;
    block_beyond_file.entry(46).picture(46, 16000, 30000).pixels_at(74, 10, 1);

    texture_builder too_wide;
    too_wide.entry(46).picture(46, 16384, 1).pixels_at(74, 65536, 1);

    // 65532 x 65535 is 4,294,639,620, too much for the size field, while the 64000 x 30000 =
    // 1,920,000,000 of the file above fits and fails only for want of data. Both overflow checks
    // come before the group line, as the expected reports show.
    texture_builder too_large;
    too_large.entry(46).picture(46, 16383, 65535).pixels_at(74, 10, 1);

    const std::string four_headers = entry_lines(4) + picture_lines(0, 0, 64, 256) + picture_lines(1, 0, 64, 256) +
                                     picture_lines(2, 0, 64, 256) + picture_lines(3, 0, 64, 256);
    const failure_case cases[] = {
        {"description shorter than 24 bytes", short_description, ERR_READ_PAST_EOF, 0, ""},
        {"table entry cut short", entry_cut, ERR_READ_PAST_EOF, 2, entry_lines(3)},
        {"eleven neighbours", eleven, ERR_OVERFLOW, 11, entry_lines(11)},
        {"fifty-one far-apart pictures", fifty_one, ERR_OVERFLOW, 51, entry_lines(51)},
        {"header offset beyond the file", header_beyond, ERR_READ_PAST_EOF, 2,
         entry_lines(2) + picture_lines(0, 0, 64, 64) + picture_lines(-1, -1, 0xFFFF * 4, 65535)},
        {"header offset at the end of the file", header_at_end, ERR_READ_PAST_EOF, 2,
         entry_lines(2) + picture_lines(0, 0, 64, 64) + picture_lines(-1, -1, 0xFFFF * 4, 65535)},
        {"header cut short", header_cut, ERR_READ_PAST_EOF, 2,
         entry_lines(2) + picture_lines(0, 0, 64, 64) + picture_lines(1, 2, 16, 8)},
        {"file cut inside a pixel block", block_cut, ERR_READ_PAST_EOF, 4, four_headers + group_line(0, {0, 1, 2, 3})},
        {"pixel block longer than the file", block_beyond_file, ERR_READ_PAST_EOF, 1,
         entry_line() + picture_lines(0, 0, 64000, 30000) + group_line(0, {0})},
        {"stored width 16384 does not fit the width field", too_wide, ERR_OVERFLOW, 1,
         entry_line() + picture_lines(0, 0, 65536, 1)},
        {"width x height does not fit the size field", too_large, ERR_OVERFLOW, 1,
         entry_line() + picture_lines(0, 0, 65532, 65535)},
    };
    heap_free(heap_alloc(1));  // so the heap check reports on blocks (2), not on an unused heap (1)
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's blocks must be gone before the free memory is noted, or their
        // release in load() would hide a leak of this case.
        texture.destroy();
        const long before = farcoreleft();
        ASSERT_EQ(load(c.file), FALSE);
        EXPECT_EQ(err_code, c.want_code);
        EXPECT_EQ(num_pic, c.want_entries);
        EXPECT_EQ(texerr(), c.want_texerr);
        texture.destroy();
        // The same free memory as before shows that destroy() finds everything a half-finished
        // load has allocated, whichever step it stopped at.
        EXPECT_EQ(farcoreleft(), before);
        EXPECT_EQ(farheapcheck(), 2);
    }
}

TEST_F(TextureLoad, CutInsideAPixelBlockKeepsWhatWasRead)
{
    texture_builder t = texture_group_of_four();
    t.cut_to(218 + 2 * 4096 + 100);
    ASSERT_EQ(load(t), FALSE);
    EXPECT_NE(texture.pics[0]->buffer, nullptr);
    EXPECT_NE(texture.pics[1]->buffer, nullptr);
    // Picture 2 has 100 of its 4096 bytes in the file. It gets no buffer at all rather than one
    // partly filled, so a buffer that is set holds a complete block.
    EXPECT_EQ(texture.pics[2]->buffer, nullptr);
    EXPECT_EQ(texture.pics[3]->buffer, nullptr);
    EXPECT_EQ(texture.extra_file, nullptr);
}

// The reader tells its report to whatever its caller gives; fenview's loader
// writes it to texerr.txt word for word, on success and on failure alike.
TEST_F(TextureLoad, TheReportGivenToTheCallerIsWhatTexerrHolds)
{
    texture_builder not_texture(0x0080);
    not_texture.entry(46).picture(46, 16, 64).pixels_at(74, 4096, 1);
    texture_builder cut = texture_group_of_four();
    cut.cut_to(218 + 2 * 4096 + 100);
    struct report_case {
        const char* what;
        texture_builder file;
    };
    const report_case cases[] = {
        {"a single picture", texture_single_picture()},
        {"a group of four", texture_group_of_four()},
        {"37 pictures in four groups", texture_many_pictures(37, 37)},
        {"the type word 0x0080", not_texture},
        {"a file cut inside a pixel block", cut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        (void)load(c.file);
        TEXTURE_TYPE in_memory;
        in_memory.init();
        int16_t count = 0;
        std::string report;
        const std::vector<uint8_t> bytes = c.file.bytes();
        (void)decode_texture(bytes, program_heap(), &in_memory, &count,
                             [&](std::string_view text) { report += text; });
        in_memory.destroy();
        EXPECT_FALSE(report.empty());
        EXPECT_EQ(report, texerr());
    }
}

TEST_F(TextureLoad, TexerrIsReplacedByEveryLoadThatOpensItsFile)
{
    // Longer than the new report, so a file overwritten without being emptied first would keep a
    // tail of these characters.
    folder.dir().write_text("texerr.txt", std::string(5000, '#'));
    ASSERT_EQ(load(texture_single_picture()), TRUE);
    EXPECT_EQ(texerr(), single_picture_texerr());
}

TEST_F(TextureLoad, MissingFileLeavesTexerrAndErrCodeAlone)
{
    folder.dir().write_text("texerr.txt", "an older report");
    texture.destroy();
    num_pic = 0;
    // A missing file returns FALSE without touching the code or the count. A caller that needs to
    // tell this from a damaged file has to set the code before the call.
    err_code = 4;
    EXPECT_EQ(load_texture("NOSUCH.210", &texture, &num_pic, &err_code), FALSE);
    EXPECT_EQ(err_code, 4);
    EXPECT_EQ(num_pic, 0);
    EXPECT_EQ(texerr(), "an older report");

    std::filesystem::create_directory(folder.dir().path("FOLDER.210"));
    EXPECT_EQ(load_texture("FOLDER.210", &texture, &num_pic), FALSE) << "a folder is no file";
    EXPECT_EQ(texerr(), "an older report");
}

TEST_F(TextureLoad, FindsItsFileWithoutRegardToCase)
{
    // The name on disk is in lower case and the one asked for in upper case, which a plain open
    // would not match on a case-sensitive file system.
    folder.dir().write("texture.210", texture_single_picture().bytes());
    texture.destroy();
    num_pic = 0;
    EXPECT_EQ(load_texture("TEXTURE.210", &texture, &num_pic), TRUE);
}

// Out of memory: the run ends through bug with the detail line of the step. Each
// case runs in a fresh copy of this test program under a heap limit, its report
// sent to standard error where the death test reads it.
std::string death_folder;
void remove_death_folder()
{
    std::error_code ec;
    std::filesystem::remove_all(death_folder, ec);
}

// Never returns. If the load itself does not end the process, status 7 means it failed with
// ERR_READ_PAST_EOF, 8 any other outcome, and 90 that the folder could not be entered.
void load_under_limit(const std::vector<uint8_t>& file)
{
    // Here in the child: bug ends it without running destructors, so the folder
    // goes with the exit hooks.
    temp_dir* dir = new temp_dir;
    death_folder = dir->root();
    add_exit_hook(remove_death_folder);
    dir->write("TEXTURE.210", file);
    if (chdir(dir->root().c_str()) != 0)
        std::_Exit(90);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    TEXTURE_TYPE t;
    t.init();
    int16_t n = 0;
    uint16_t err_code = 99;
    const boolean result = load_texture("TEXTURE.210", &t, &n, &err_code);
    // std::_Exit runs no exit handlers, so on this path the folder is removed by hand.
    remove_death_folder();
    std::_Exit(result == FALSE && err_code == ERR_READ_PAST_EOF ? 7 : 8);
}

TEST(TextureLoadDeath, RunningOutOfMemoryEndsThroughBugWithTheStepsDetail)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    texture_builder trailing = texture_single_picture();
    trailing.append(texture_pattern(5000, 3));
    const std::string pic_detail = "load_texture() - texture->pics[0] (" + std::to_string(sizeof(TEXTURE_PIC)) + ")";
    struct oom_case {
        const char* what;
        const char* limit;
        std::vector<uint8_t> file;
        std::string detail;
    };
    // Each limit lets the earlier allocations through and stops the next one: 10 is less than the
    // 20-byte entry, 30 holds the entry but not the picture record, 300 holds both but not the
    // pixels, and 4500 holds all but the 5000 trailing bytes. The pixel buffer asks for one byte
    // more than image_size, hence 4097.
    const oom_case cases[] = {
        {"table entry", "10", texture_single_picture().bytes(), "load_texture() - texture->header (20)"},
        {"picture record", "30", texture_single_picture().bytes(), pic_detail},
        {"pixel buffer", "300", texture_single_picture().bytes(), "load_texture() - texture->pics[0]->buffer (4097)"},
        {"trailing block", "4500", trailing.bytes(), "load_texture() - texture->extra_file (5000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the child starts, which inherits the environment, and removed after each case
        // so that later tests run without a limit.
        setenv("FENVIEW_HEAP_LIMIT", c.limit, 1);
        EXPECT_EXIT(load_under_limit(c.file), ::testing::ExitedWithCode(fatal_exit_status),
                    ::testing::HasSubstr("BUG: Could not allocate memory for pointer!\n    " + c.detail + "\n\n\n"));
        unsetenv("FENVIEW_HEAP_LIMIT");
    }
}

TEST(TextureLoadDeath, ABlockLongerThanTheFileIsRefusedBeforeItIsAllocated)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 1.9 GB claimed in a file of 84 bytes: an allocation would pass the limit and end in bug.
    texture_builder t;
    // 16000 x 4 x 30000 = 1,920,000,000 bytes are claimed, with 10 present from offset 74.
    t.entry(46).picture(46, 16000, 30000).pixels_at(74, 10, 1);
    setenv("FENVIEW_HEAP_LIMIT", "100000", 1);
    // Status 7 proves the ordinary failure; running into the limit would end with
    // fatal_exit_status instead. The empty pattern accepts any output.
    EXPECT_EXIT(load_under_limit(t.bytes()), ::testing::ExitedWithCode(7), "");
    unsetenv("FENVIEW_HEAP_LIMIT");
}

}  // namespace
