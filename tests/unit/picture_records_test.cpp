// The record map of IMG and CIF files: the same pictures as the reader, and
// rewrites that keep every record not changed byte for byte.
#include <gtest/gtest.h>
#include <vector>
#include "driver/with_flags.h"
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "pictures/picture_records.h"
#include "support/cif_encode.h"
#include "support/picture_array.h"
#include "support/temp_dir.h"

namespace {

// The unused word defaults to 0x1234, so a rewrite that set it to 0 would be noticed in records
// that ought to be kept.
std::vector<uint8_t> record(int16_t x, int16_t y, uint16_t w, uint16_t h, const std::vector<uint8_t>& pixels,
                            bool compressed = false, unsigned unused = 0x1234)
{
    byte_builder b;
    b.u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y)).u16(w).u16(h).u16(unused);
    if (compressed) {
        // The size word is 7 whatever the real length is, so the end of a compressed record can
        // only be found by following its codes.
        b.u16(7).fill(cif_skipped_block_bytes, 0xEE).append(cif_encode(pixels));
    } else {
        b.u16(static_cast<unsigned>(pixels.size())).append(pixels);
    }
    return b.bytes;
}

std::vector<uint8_t> pattern(size_t n, unsigned seed)
{
    // Each value repeats 7 times and stays below 251. The seed shifts the start by 31, which tells
    // the records apart: seed 1 begins at 31, seed 3 at 93.
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((i / 7 + seed * 31) % 251);
    return v;
}

// Three records, the second compressed, and 4 bytes after the last.
std::vector<uint8_t> three_records()
{
    // The pixel counts match the sizes: 8 x 4 = 32, 20 x 10 = 200 and 3 x 3 = 9. The 4 bytes at
    // the end are fewer than the 12 of a record header, so they must not be taken for a fourth
    // picture.
    byte_builder b;
    b.append(record(1, 2, 8, 4, pattern(32, 1)));
    b.append(record(-3, 4, 20, 10, std::vector<uint8_t>(200, 0xC7), true));
    b.append(record(5, 6, 3, 3, pattern(9, 3)));
    b.u8(9).u8(9).u8(9).u8(9);
    return b.bytes;
}

struct reader_case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool cif;
};

// The form depends on the name and the length together, so a case with the right bytes under
// another name could be read differently.
fenpic_options options_of(const reader_case& tc)
{
    return {tc.cif, img_form_of(tc.name, static_cast<long>(tc.bytes.size()))};
}

constexpr fenpic_options cif_records{true, img_form::records};

// The one reader into a picture_file, its refusal as words (empty when read).
std::string read_records(std::span<const uint8_t> bytes, const fenpic_options& options, picture_file& out)
{
    return message(read_picture_file(bytes, options, program_heap(), out));
}

std::vector<uint8_t> pixels_of(const FEN_PICTURE& p)
{
    // The pixels are copied out of the span so that they can be compared as vectors and outlive
    // the picture.
    const std::span<const uint8_t> shown = drawn_pixels(p);
    return {shown.begin(), shown.end()};
}

// The one writer keeping every record no change names.
std::vector<uint8_t> keep_rewrite(std::span<const uint8_t> file, const picture_file& records,
                                  std::span<const picture_change> changes)
{
    const picture_write_result r = write_picture_file(records.view(file), changes, record_form::keep_unchanged);
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one.
    EXPECT_EQ(r.error, picture_write_error::none) << describe(r.error);
    return r.bytes;
}

}  // namespace

TEST(PictureRecords, ReadTheSamePicturesAsTheReader)
{
    std::vector<uint8_t> full(img_full_screen_with_palette_bytes);
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = static_cast<uint8_t>(i * 7);
    byte_builder cut;
    cut.append(record(0, 0, 10, 10, pattern(100, 4)));
    cut.bytes.resize(cut.bytes.size() - 30);  // the last 30 pixels read as 255
    // These 120 records are more than are read in one go, so this is the one case in which goes_on
    // must be set.
    byte_builder many;
    for (int i = 0; i < 120; ++i)
        many.append(record(static_cast<int16_t>(i), 0, 2, 2, pattern(4, static_cast<unsigned>(i))));
    const std::vector<reader_case> cases = {
        {"T.CIF", three_records(), true},  {"T.IMG", three_records(), false}, {"F.IMG", full, false},
        {"C.CIF", cut.bytes, true},        {"M.CIF", many.bytes, true},
    };
    // load_fenpic is given a bare file name, so the folder has to stay in place for the whole
    // loop.
    work_folder folder;
    for (const reader_case& tc : cases) {
        folder.dir().write(tc.name, tc.bytes);
        picture_array pics;
        run_settings flags;
        flags.is_cif = tc.cif ? TRUE : FALSE;
        flags.convert_pcx = TRUE;
        const boolean read = load_fenpic(flags, tc.name, pics.pic, &pics.count, nullptr);
        picture_file records;
        const std::string why = read_records(tc.bytes, options_of(tc), records);
        // Both readers must accept or both refuse. Only then is there anything to compare, so a
        // refused file moves on to the next case.
        ASSERT_EQ(why.empty(), read == TRUE) << tc.name << ": " << why;
        if (!read)
            continue;
        ASSERT_EQ(records.pictures.size(), static_cast<size_t>(pics.count)) << tc.name;
        for (int i = 0; i < pics.count; ++i) {
            const FEN_PICTURE& r = records.pictures[static_cast<size_t>(i)];
            const FEN_PICTURE& p = pics.pic[i];
            EXPECT_EQ(r.width, p.width);
            EXPECT_EQ(r.height, p.height);
            EXPECT_EQ(r.x_offset, p.x_offset);
            EXPECT_EQ(r.rle, p.rle);
            // The width is widened to size_t before multiplying. Only the pixels shown are
            // compared, and the buffer may be longer.
            EXPECT_EQ(pixels_of(r), std::vector<uint8_t>(p.buffer, p.buffer + size_t{p.width} * p.height)) << tc.name << i;
        }
        EXPECT_EQ(records.goes_on, std::string(tc.name) == "M.CIF");
    }
}

TEST(PictureRecords, HeadersAloneFromPiecesOfTheFile)
{
    // The cut falls in the second, compressed record, so its end is missing while the first one is
    // complete.
    byte_builder cut;
    cut.append(record(0, 0, 10, 10, pattern(100, 4)));
    cut.append(record(0, 0, 30, 30, pattern(900, 5), true));
    cut.bytes.resize(cut.bytes.size() - 30);
    byte_builder big;
    big.append(record(0, 0, 320, 200, pattern(64000, 6))).append(record(1, 1, 2, 2, pattern(4, 7)));
    std::vector<uint8_t> full(img_full_screen_with_palette_bytes, 4);
    for (const reader_case& tc : std::vector<reader_case>{
             {"T.CIF", three_records(), true}, {"C.CIF", cut.bytes, true}, {"B.IMG", big.bytes, false},
             {"F.IMG", full, false}}) {
        // The full read is the reference for the places, sizes and palette that the read without
        // pixels has to find.
        picture_file whole;
        ASSERT_EQ(read_records(tc.bytes, options_of(tc), whole), "") << tc.name;
        // Each piece a copy of its own, as a read from the file would be.
        std::vector<uint8_t> piece;
        size_t fetched = 0;
        // Start and end are both clamped to the file. In a file of 100 bytes, 20 from offset 90
        // give 10, and a start at 120 gives an empty span. Each call refills piece, so a span from
        // an earlier call is no longer valid and the reader must not hold on to it.
        const auto bytes = [&](size_t offset, size_t count) {
            const size_t from = std::min(offset, tc.bytes.size());
            piece.assign(tc.bytes.begin() + static_cast<ptrdiff_t>(from),
                         tc.bytes.begin() + static_cast<ptrdiff_t>(std::min(from + count, tc.bytes.size())));
            fetched += piece.size();
            return std::span<const uint8_t>(piece);
        };
        picture_file headers;
        fenpic_options without_pixels = options_of(tc);
        // Only the pixels are switched off; the other options stay those of the full read, so
        // differences come from this alone.
        without_pixels.pixels = false;
        ASSERT_EQ(message(read_picture_file(tc.bytes.size(), bytes, without_pixels, program_heap(), headers)), "")
            << tc.name;
        ASSERT_EQ(headers.pictures.size(), whole.pictures.size()) << tc.name;
        ASSERT_EQ(headers.places.size(), whole.places.size()) << tc.name;
        EXPECT_EQ(headers.records_end, whole.records_end) << tc.name;
        EXPECT_EQ(headers.palette, whole.palette) << tc.name;
        for (size_t i = 0; i < whole.pictures.size(); ++i) {
            const FEN_PICTURE &h = headers.pictures[i], &w = whole.pictures[i];
            EXPECT_EQ(headers.places[i].offset, whole.places[i].offset) << tc.name << i;
            EXPECT_EQ(headers.places[i].length, whole.places[i].length) << tc.name << i;
            // A cut must be noticed even when no pixels are kept.
            EXPECT_EQ(headers.places[i].cut_short, whole.places[i].cut_short) << tc.name << i;
            EXPECT_EQ(h.width, w.width) << tc.name << i;
            EXPECT_EQ(h.rle, w.rle) << tc.name << i;
            EXPECT_EQ(h.buffer, nullptr);
        }
        // Stored pictures have their length in the header, so 64000 pixels can be skipped. The
        // files with compressed records are left out because their codes have to be read to find
        // the next record.
        if (std::string(tc.name) == "B.IMG" || std::string(tc.name) == "F.IMG") {
            EXPECT_LT(fetched, size_t{1000}) << tc.name << ": the pixels of uncompressed pictures are not read";
        }
    }
}

TEST(PictureRecords, RefuseWhatTheReaderRefuses)
{
    picture_file records;
    EXPECT_EQ(read_records({}, cif_records, records), "the file is empty");
    // Five bytes end in the middle of the third word of the header.
    const std::vector<uint8_t> short_header = {1, 0, 2, 0, 3};
    EXPECT_NE(read_records(short_header, cif_records, records).find("cut short"), std::string::npos);
    byte_builder wide;
    // The first record is good and the second too wide. The refusal names picture 2, and the list
    // must end up empty, without the good first one.
    wide.append(record(0, 0, 1, 1, {7})).append(record(0, 0, 341, 1, pattern(341, 0)));
    EXPECT_EQ(read_records(wide.bytes, cif_records, records), "picture 2: too large (341 x 1)");
    EXPECT_TRUE(records.pictures.empty()) << "nothing to use after a refusal";
}

TEST(PictureRecords, RewriteKeepsEveryRecordNotChanged)
{
    const std::vector<uint8_t> file = three_records();
    picture_file records;
    ASSERT_EQ(read_records(file, cif_records, records), "");
    // With no changes the result equals the input, including the compressed record, the 0x1234
    // words and the trailing bytes.
    EXPECT_EQ(keep_rewrite(file, records, {}), file);

    // Picture 3 changed: records 1 and 2 (compressed) and the 4 bytes after are kept.
    const std::vector<uint8_t> fresh = pattern(6, 9);
    // Index 2 is the third picture, placed at (5, 6) with 2 x 3 pixels, which needs exactly the 6
    // bytes of fresh.
    const picture_change change{2, 5, 6, 2, 3, fresh};
    ASSERT_EQ(check_picture_change(records, change), "");
    const std::vector<uint8_t> out = keep_rewrite(file, records, {&change, 1});
    // The start of the changed record is also the end of the part that must stay the same.
    const size_t kept = records.places[2].offset;
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + static_cast<ptrdiff_t>(kept), out.begin()));
    byte_builder expected;
    expected.append(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<ptrdiff_t>(kept)));
    // A new record gets 0 in its unused word, unlike the 0x1234 of the kept ones, so record is
    // told so here.
    expected.append(record(5, 6, 2, 3, fresh, false, 0)).u8(9).u8(9).u8(9).u8(9);
    EXPECT_EQ(out, expected.bytes);

    // Added after the last, the trailing bytes following it.
    const picture_change added{3, 1, 1, 2, 3, fresh};
    ASSERT_EQ(check_picture_change(records, added), "");
    picture_file again;
    // The rewritten bytes last only until the end of this statement, so the checks below rely on
    // again having pixels of its own.
    ASSERT_EQ(read_records(keep_rewrite(file, records, {&added, 1}), cif_records, again), "");
    ASSERT_EQ(again.pictures.size(), 4u);
    EXPECT_EQ(pixels_of(again.pictures[3]), fresh);
    // Appending must not unpack the compressed record on the way.
    EXPECT_EQ(again.pictures[1].rle, TRUE);
}

TEST(PictureRecords, ChecksOfAChange)
{
    picture_file records;
    const std::vector<uint8_t> file = three_records();
    ASSERT_EQ(read_records(file, cif_records, records), "");
    const std::vector<uint8_t> big(341 * 2);
    // Only a non-empty answer is checked, not its words: first a width of 341, then an index two
    // past the last picture, then 3 pixels for 2 x 2.
    EXPECT_NE(check_picture_change(records, {0, 0, 0, 341, 2, big}), "");
    EXPECT_NE(check_picture_change(records, {4, 0, 0, 1, 1, std::vector<uint8_t>(1)}), "");
    EXPECT_NE(check_picture_change(records, {0, 0, 0, 2, 2, std::vector<uint8_t>(3)}), "");

    std::vector<uint8_t> full(img_full_screen_with_palette_bytes, 3);
    picture_file screen;
    ASSERT_EQ(read_records(full, {false, img_form::full_screen_with_palette}, screen), "");
    // A full-screen file has no record header to hold another size, so 10 x 10 is refused even
    // though its pixel count is right.
    EXPECT_NE(check_picture_change(screen, {0, 0, 0, 10, 10, std::vector<uint8_t>(100)}), "");
    const std::vector<uint8_t> pixels(64000, 5);
    const picture_change whole{0, 0, 0, 320, 200, pixels};
    ASSERT_EQ(check_picture_change(screen, whole), "");
    const std::vector<uint8_t> out = keep_rewrite(full, screen, {&whole, 1});
    ASSERT_EQ(out.size(), full.size());
    // The pixels end at 64000, and what follows must be the old bytes of 3, while the pixels in
    // front are now 5.
    EXPECT_TRUE(std::equal(full.begin() + 64000, full.end(), out.begin() + 64000));  // the palette stays
    EXPECT_EQ(out[0], 5);
}
