// The assembler of picture files from kept records and new ones, and the edits
// over a file's list of records: every record no edit names comes out byte for
// byte, wherever it then stands, and the bytes after the last record stay last.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "pictures/img_cif_assemble.h"
#include "pictures/picture_records.h"
#include "pictures_test_util.h"

namespace {

using namespace pictures_test;

// A CIF file of a stored record, a compressed one (its block and codes), one
// whose unused word is not 0, and 4 bytes after the last.
const std::vector<uint8_t> stored = plain_record(1, 2, 2, 2, {1, 2, 3, 4});
// The size argument is 7 although 66 bytes follow it, so the record's length can't be taken from
// that field alone. The cases that delete or move its neighbours fail if its end is found wrongly.
const std::vector<uint8_t> compressed = img_record(-3, 4, 3, 2, 7, concat(filled(64, 0xEE), {0xA7, 0x33}));
// The value 0x1234 shows whether a kept record's header is copied or built again: a rebuilt header
// with 0 in that word would differ from the expected bytes.
const std::vector<uint8_t> odd_unused = img_record(5, 6, 1, 1, 1, {8}, 0x1234);
// Too few bytes to be read as a fourth record, so the reader still counts three pictures.
const std::vector<uint8_t> tail{9, 9, 9, 9};
const std::vector<uint8_t> added = plain_record(7, 8, 1, 2, {5, 6});

std::vector<uint8_t> file_of(std::initializer_list<std::vector<uint8_t>> records)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& r : records)
        out = concat(out, r);
    return out;
}

// `record` with other offsets.
std::vector<uint8_t> moved_to(std::vector<uint8_t> record, int x, int y)
{
    record[0] = static_cast<uint8_t>(x & 0xFF);
    record[1] = static_cast<uint8_t>((x >> 8) & 0xFF);
    record[2] = static_cast<uint8_t>(y & 0xFF);
    record[3] = static_cast<uint8_t>((y >> 8) & 0xFF);
    return record;
}

record_edit remove(int at)
{
    return {record_edit_kind::remove, at, 0, 0, 0, {}};
}
record_edit move(int at, int to)
{
    return {record_edit_kind::move, at, to, 0, 0, {}};
}
// Places count from 1, and one past the last is allowed: with three records, 4 puts the new one
// after them but before the trailing bytes.
record_edit insert(int at)
{
    return {record_edit_kind::insert, at, 0, 0, 0, added};
}
record_edit offsets(int at, int16_t x, int16_t y)
{
    return {record_edit_kind::offsets, at, 0, x, y, {}};
}

// The edits apply in order, each to the list the one before it left.
struct edit_case {
    const char* what;
    std::vector<record_edit> edits;
    std::vector<uint8_t> file;  // what comes out
};

}  // namespace

TEST(ImgCifAssemble, EveryRecordNoEditNamesKeepsItsBytes)
{
    const std::vector<uint8_t> old = file_of({stored, compressed, odd_unused, tail});
    picture_file read;
    heap h;
    // Read as a CIF file, since the second record is a compressed one. The places found here feed
    // every case below.
    ASSERT_EQ(read_picture_file(old, {.cif = true}, h, read).error, fenpic_error::none);
    ASSERT_EQ(read.pictures.size(), 3u);
    // The case of three edits, traced: insert(1) gives added, stored, compressed, odd_unused;
    // remove(3) takes out compressed; move(3, 1) then brings odd_unused to the front, leaving
    // odd_unused, added, stored.
    const edit_case cases[] = {
        {"no edit", {}, old},
        {"delete the first", {remove(1)}, file_of({compressed, odd_unused, tail})},
        {"delete the compressed one", {remove(2)}, file_of({stored, odd_unused, tail})},
        {"delete the last", {remove(3)}, file_of({stored, compressed, tail})},
        {"move the first to the end", {move(1, 3)}, file_of({compressed, odd_unused, stored, tail})},
        {"move the last to the front", {move(3, 1)}, file_of({odd_unused, stored, compressed, tail})},
        {"move to where it is", {move(2, 2)}, old},
        {"insert at the front", {insert(1)}, file_of({added, stored, compressed, odd_unused, tail})},
        {"insert in the middle", {insert(3)}, file_of({stored, compressed, added, odd_unused, tail})},
        {"insert after the last", {insert(4)}, file_of({stored, compressed, odd_unused, added, tail})},
        {"new offsets of the compressed one",
         {offsets(2, -1, 300)},
         file_of({stored, moved_to(compressed, -1, 300), odd_unused, tail})},
        {"offsets of an inserted one",
         {insert(2), offsets(2, -32768, 32767)},
         file_of({stored, moved_to(added, -32768, 32767), compressed, odd_unused, tail})},
        {"each edit numbers the records as the ones before left them",
         {insert(1), remove(3), move(3, 1)},
         file_of({odd_unused, added, stored, tail})},
        {"a moved record keeps the offsets given before",
         {offsets(1, 40, 50), move(1, 3)},
         file_of({compressed, odd_unused, moved_to(stored, 40, 50), tail})},
        {"every record deleted leaves the bytes after the last", {remove(1), remove(1), remove(1)}, tail},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Planning needs only the number of records, not their bytes; the bytes come in when the
        // plan is assembled.
        const record_edits_result plan = plan_record_edits(read.pictures.size(), c.edits);
        ASSERT_EQ(plan.error, "");
        // The end of the records tells the assembler where the trailing bytes begin, which is how
        // they stay last even when no record is left.
        const assembly_result made = assemble_picture_file({old, read.places, read.records_end}, plan.records);
        ASSERT_EQ(made.error, assembly_error::none);
        EXPECT_EQ(made.bytes, c.file);
    }
}

// Limits follow the count at that moment: a move ends at 1 to the count, an insert at 1 to the
// count plus one. After insert(4) the file holds 4 pictures, so insert(6) is refused because 5 is
// the highest place.
TEST(ImgCifAssemble, AnEditOutsideTheRecordsNamesItselfAndTheCountThen)
{
    struct refusal {
        const char* what;
        std::vector<record_edit> edits;
        // Index of the refused edit in the list, from 0, while the pictures in the message count
        // from 1.
        size_t edit;
        std::string error;
    };
    const refusal cases[] = {
        {"delete past the last", {remove(4)}, 0, "--delete 4: there is no picture 4 (the file holds 3 pictures)"},
        {"delete 0", {remove(0)}, 0, "--delete 0: there is no picture 0 (the file holds 3 pictures)"},
        {"a picture a delete before took away",
         {remove(1), offsets(3, 1, 1)},
         1,
         "--offsets 3:1,1: there is no picture 3 (after the edits before it the file holds 2 pictures)"},
        {"move past the last", {move(1, 4)}, 0, "--move 1:4: a picture moves to 1 to 3 (the file holds 3 pictures)"},
        {"move from nowhere", {move(5, 1)}, 0, "--move 5:1: there is no picture 5 (the file holds 3 pictures)"},
        {"insert two past the last",
         {insert(5)},
         0,
         "--insert 5: a new picture goes at 1 to 4 (the file holds 3 pictures)"},
        {"insert past the last after an insert",
         {insert(4), insert(6)},
         1,
         "--insert 6: a new picture goes at 1 to 5 (after the edits before it the file holds 4 pictures)"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const record_edits_result plan = plan_record_edits(3, c.edits);
        EXPECT_EQ(plan.error, c.error);
        EXPECT_EQ(plan.edit, c.edit);
        // A refusal leaves no partial plan, not even the edits that were valid before it.
        EXPECT_TRUE(plan.records.empty());
    }
}

TEST(ImgCifAssemble, ARecordThatCannotBeKeptWholeIsRefused)
{
    // The last record's pixels run past the end of the file.
    const std::vector<uint8_t> old = file_of({stored, plain_record(0, 0, 4, 4, {1, 2, 3})});
    picture_file read;
    heap h;
    // The reader accepts the cut record and only marks it, so refusing it is left to the
    // assembler.
    ASSERT_EQ(read_picture_file(old, {.cif = true}, h, read).error, fenpic_error::none);
    ASSERT_EQ(read.places.size(), 2u);
    ASSERT_TRUE(read.places[1].cut_short);
    const assembly_source source{old, read.places, read.records_end};
    std::vector<assembly_record> records(2);
    // Kept records are numbered from 0 here, unlike the places in edits. The cut record comes
    // first: it holds 3 of its 16 pixels, so a reader would take the next record's bytes for the
    // rest.
    records[0].kept = 1;
    records[1].kept = 0;
    EXPECT_EQ(assemble_picture_file(source, records).error, assembly_error::record_cut_short);
    // Two records were read, so 0 and 1 exist and 2 is the first number out of range.
    records[0].kept = 2;
    EXPECT_EQ(assemble_picture_file(source, records).error, assembly_error::no_such_record);
    // With -1 the record is taken from its made bytes instead of the old file. Three bytes can't
    // even hold the two offsets.
    records[0].kept = -1;
    records[0].made = {1, 2, 3};
    const assembly_result r = assemble_picture_file(source, records);
    EXPECT_EQ(r.error, assembly_error::record_too_short);
    EXPECT_EQ(r.record, 0u);
    EXPECT_TRUE(r.bytes.empty());
}

TEST(ImgCifAssemble, RecordsMadeAnewAloneMakeAFileTheReaderReads)
{
    std::vector<assembly_record> records(2);
    records[0].made = added;
    records[1].made = stored;
    // With an empty source there are no kept records and no trailing bytes, so the result is just
    // the made records in order. Their kept field is left at its default, which selects the made
    // bytes.
    const assembly_result r = assemble_picture_file({}, records);
    ASSERT_EQ(r.error, assembly_error::none);
    EXPECT_EQ(r.bytes, file_of({added, stored}));
}
