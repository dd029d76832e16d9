// The CIF run-length encoder and the records made with it: the fast encoder gives
// the reference's bytes on both of its paths; the code is the shortest there is
// (never longer than a plain greedy encoder's, and as short as a search over every
// code); every record decodes through the reader to its pixels; the size field
// never makes a compressed record look raw; and the writer keeps each changed
// record of a CIF file in the form it had.
#include <gtest/gtest.h>
#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include "pictures/fen_rle_encode.h"
#include "pictures/fenpic_record.h"
#include "pictures/img_cif.h"
#include "pictures/limits.h"
#include "pictures/little_endian.h"
#include "pictures/picture_records.h"
#include "support/cif_encode.h"
#include "support/temp_dir.h"

namespace {

// ---- Pictures ----

std::vector<uint8_t> random_pixels(size_t count, uint32_t seed, int low = 0, int high = 255)
{
    // The same seed gives the same pixels within one standard library, but the mapping done by
    // uniform_int_distribution is left to the implementation. Tests must therefore compute what
    // they expect from the pixels and not write the bytes down. Both bounds are inclusive.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(low, high);
    std::vector<uint8_t> out(count);
    for (uint8_t& v : out)
        v = static_cast<uint8_t>(value(random));
    return out;
}

// Runs of `shortest` to `longest` pixels of values from `low` to `high`.
std::vector<uint8_t> runs_of(size_t count, uint32_t seed, size_t shortest, size_t longest, int low, int high)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> length(shortest, longest);
    std::uniform_int_distribution<int> value(low, high);
    std::vector<uint8_t> out;
    // The value of each run is drawn anew, so neighbouring runs can share a value and join into
    // one longer than `longest`; with four values, as in 0xA0 to 0xA3, that is common. The last
    // run is cut so that the picture has exactly `count` pixels.
    while (out.size() < count)
        out.resize(std::min(count, out.size() + length(random)), static_cast<uint8_t>(value(random)));
    return out;
}

// Alternating values, so that no two neighbours are equal.
std::vector<uint8_t> alternating(size_t count, uint8_t a, uint8_t b)
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = i % 2 ? b : a;
    return out;
}

// `make` is a plain function pointer, so the lambdas in the table must not capture anything. The
// flat kinds ignore the seed; the others give a new picture for each one.
struct picture_kind {
    const char* what;
    std::vector<uint8_t> (*make)(size_t count, uint32_t seed);
};

// Every kind of picture the encoder has a way for, and the edges between them.
const picture_kind kinds[] = {
    {"flat below 0xA2", [](size_t n, uint32_t) { return std::vector<uint8_t>(n, 0x05); }},
    {"flat 0xA1", [](size_t n, uint32_t) { return std::vector<uint8_t>(n, 0xA1); }},
    {"flat 0xA2", [](size_t n, uint32_t) { return std::vector<uint8_t>(n, 0xA2); }},
    {"flat 0xFF", [](size_t n, uint32_t) { return std::vector<uint8_t>(n, 0xFF); }},
    {"noise", [](size_t n, uint32_t s) { return random_pixels(n, s); }},
    {"noise of 0xA2 and above", [](size_t n, uint32_t s) { return random_pixels(n, s, 0xA2, 0xFF); }},
    {"noise below 0xA2", [](size_t n, uint32_t s) { return random_pixels(n, s, 0, 0xA1); }},
    {"noise of 0xA0 to 0xA3", [](size_t n, uint32_t s) { return random_pixels(n, s, 0xA0, 0xA3); }},
    {"runs of 1 to 3 at 0xA1 and 0xA2", [](size_t n, uint32_t s) { return runs_of(n, s, 1, 3, 0xA0, 0xA3); }},
    {"runs of 1 to 3 of high values", [](size_t n, uint32_t s) { return runs_of(n, s, 1, 3, 0xC0, 0xFF); }},
    {"runs of 1 to 8", [](size_t n, uint32_t s) { return runs_of(n, s, 1, 8, 0x00, 0xFF); }},
    {"runs of 60 to 70 at 0xA1 and 0xA2", [](size_t n, uint32_t s) { return runs_of(n, s, 60, 70, 0xA0, 0xA3); }},
    {"runs of 90 to 100 at 0xA1 and 0xA2", [](size_t n, uint32_t s) { return runs_of(n, s, 90, 100, 0xA0, 0xA3); }},
    {"runs of 180 to 200", [](size_t n, uint32_t s) { return runs_of(n, s, 180, 200, 0x9F, 0xA4); }},
    {"runs of 1 to 400", [](size_t n, uint32_t s) { return runs_of(n, s, 1, 400, 0x00, 0xFF); }},
    {"high pixels alone between low ones",
     [](size_t n, uint32_t s) {
         std::vector<uint8_t> out = alternating(n, 0x10, 0x11);
         // The step is 3 to 7, so at least two low pixels stand between high ones. With s = 1 the
         // high pixels fall at 1, then 1 + 3 + (7 + 1) % 5 = 7, then 7 + 3 + (49 + 1) % 5 = 10.
         // Adding i % 0x5E to 0xA2 spans 0xA2 to 0xFF and cannot overflow a byte.
         for (size_t i = s % 5; i < n; i += 3 + (i * 7 + s) % 5)
             out[i] = static_cast<uint8_t>(0xA2 + i % 0x5E);
         return out;
     }},
    {"stretches of high pixels between low ones",
     [](size_t n, uint32_t s) {
         std::vector<uint8_t> out = runs_of(n, s, 1, 2, 0x00, 0xFF);
         // The stretches start at 0, 150, 300, 450 and so on and are 70, 100, 90 and 80 pixels
         // long in turn, which leaves 50 to 80 pixels between them as they were. Setting the top
         // two bits puts a value at 0xC0 or above; equal neighbours stay equal, and different ones
         // such as 0x05 and 0x45 can become equal.
         for (size_t i = 0; i < n; i += 150)
             for (size_t k = i; k < std::min(n, i + 70 + i % 40); ++k)
                 out[k] = static_cast<uint8_t>(0xC0 | out[k]);
         return out;
     }},
};

// ---- The fast encoder and the reference ----

class FenRleEncoder : public testing::TestWithParam<bool> {
protected:
    static fen_rle_encoder_path path()
    {
        // The suite's parameter is true for the portable path and false for the fastest one; the
        // name generator at the instantiation has to agree with this.
        return GetParam() ? fen_rle_encoder_path::portable : fen_rle_encoder_path::fastest;
    }
    // The fast encoder into a buffer of exactly its bound, placed in a larger
    // block whose bytes after the pixels are `after`: what follows the pixels must
    // not change the code, and the sanitizer build sees a step past the output.
    static std::vector<uint8_t> encode(const std::vector<uint8_t>& pixels, uint8_t after)
    {
        std::vector<uint8_t> block = pixels;
        block.resize(pixels.size() + 100, after);
        // The output starts at its full bound, and the call in the next line runs as the argument
        // of resize, before the vector shrinks to the length returned. The encoder thus has the
        // whole bound to write in, and the comparison sees the bytes it reported and no more.
        std::vector<uint8_t> out(fen_rle_encode_bound(pixels.size()));
        out.resize(fen_rle_encode_into(std::span<const uint8_t>(block.data(), pixels.size()), out, path()));
        return out;
    }
};

// The reference encoder is the oracle here, so this test shows that the two agree, not that the
// code is short or can be decoded. The size tests and the record tests below cover those.
TEST_P(FenRleEncoder, WritesTheReferenceCodeForEveryKindAndLength)
{
    // The seed goes up with each picture, so two lengths of one kind are different pictures and
    // not one picture cut at two places.
    uint32_t seed = 1;
    for (const picture_kind& kind : kinds) {
        // Every length up to a few windows, where the last pixels change hands,
        // and pictures of the sizes the game has.
        std::vector<size_t> counts;
        for (size_t n = 0; n <= 300; ++n)
            counts.push_back(n);
        for (const size_t n : {size_t{4096}, size_t{24000}, size_t{64000}, size_t{64940}, size_t{65000}})
            counts.push_back(n);
        for (const size_t count : counts) {
            const std::vector<uint8_t> pixels = kind.make(count, seed++);
            const std::vector<uint8_t> want = fen_rle_encode_reference(pixels);
            // Each picture is encoded twice. Bytes equal to the last pixel would lengthen the last
            // run if the encoder counted past the end, and 0x33 would show other reads that leak
            // into the code. An empty picture has no back(), hence the 0.
            for (const uint8_t after : {pixels.empty() ? uint8_t{0} : pixels.back(), uint8_t{0x33}}) {
                SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(count) + " pixels");
                ASSERT_EQ(encode(pixels, after), want);
            }
        }
    }
}

TEST_P(FenRleEncoder, WritesTheReferenceCodeForRunsOfEveryLengthAtEveryOffset)
{
    // Runs of 1 to 200 of values on both sides of 0xA2, after 0 to 70 pixels of
    // another kind, so each run length falls on every side of a window and of
    // the 94-pixel codes.
    std::mt19937 random(9);
    // One generator runs on through all the values and run lengths, so the filler differs from run
    // to run. It also means that a failing case cannot be repeated alone by starting at its run
    // length: the draws before it have to be made too.
    for (const uint8_t value : {uint8_t{0x10}, uint8_t{0xA1}, uint8_t{0xA2}, uint8_t{0xFF}}) {
        for (size_t run = 1; run <= 200; ++run) {
            std::vector<uint8_t> pixels;
            while (pixels.size() < 1500) {
                // The filler is 0 to 70 pixels, high or low with equal chance. With no filler two
                // runs join, and filler that ends in `value` lengthens the run after it, so the
                // run length in the trace is the least length of a run and not always the exact
                // one.
                for (size_t k = random() % 71; k > 0; --k)
                    pixels.push_back(static_cast<uint8_t>(random() % 2 ? 0xA2 + random() % 0x5E : random() % 0xA2));
                pixels.insert(pixels.end(), run, value);
            }
            SCOPED_TRACE("runs of " + std::to_string(run) + " of " + std::to_string(value));
            ASSERT_EQ(encode(pixels, 0), fen_rle_encode_reference(pixels));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FenRleEncoder, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& path) { return path.param ? "Portable" : "Fastest"; });

// ---- The shortest code ----

// A plain greedy encoder, written apart from the program's: the longest run that
// one code holds, from the left, a lone pixel below 0xA2 bare.
size_t greedy_size(const std::vector<uint8_t>& pixels)
{
    // Counts bytes without writing a code. For 95 pixels of 7 the first pass takes 94 pixels for 2
    // bytes and the second takes the lone one for 1, so the size is 3; for 95 pixels of 0xC0 it is
    // 4.
    size_t bytes = 0;
    for (size_t i = 0; i < pixels.size();) {
        size_t run = 1;
        while (i + run < pixels.size() && run < 94 && pixels[i + run] == pixels[i])
            ++run;
        // A lone pixel of 0xA2 or above would be read as a run code if it stood bare, so it costs
        // two bytes like a run does.
        bytes += run == 1 && pixels[i] < 0xA2 ? 1u : 2u;
        i += run;
    }
    return bytes;
}

// The fewest bytes any code of these pixels can take, over every choice of codes.
size_t shortest_size(const std::vector<uint8_t>& pixels)
{
    const size_t n = pixels.size();
    // Filled from the right, so that each best[i + k] is final when best[i] needs it. The maximum
    // is only a start value: k = 1 fits every pixel and replaces it before anything is added to
    // it, so no sum overflows.
    std::vector<size_t> best(n + 1, std::numeric_limits<size_t>::max());  // best[i]: pixels from i on
    best[n] = 0;
    for (size_t i = n; i-- > 0;) {
        if (pixels[i] < 0xA2)
            best[i] = 1 + best[i + 1];
        // Tries each run that can start at i, not just the longest one. The bound on i + k is
        // tested before the pixel is read, and the loop ends at the first pixel that differs, so
        // pixels[i] to pixels[i + k - 1] are equal inside it.
        for (size_t k = 1; k <= 94 && i + k <= n && pixels[i + k - 1] == pixels[i]; ++k)
            best[i] = std::min(best[i], 2 + best[i + k]);
    }
    return best[0];
}

// The lengths lie around the 94-pixel limit of one code. 189 is two full codes and one pixel: 5
// bytes for a flat low picture and 6 for a flat high one. The search over all codes tries up to 94
// runs per pixel, which is why the pictures stay small.
TEST(FenRleEncoderSize, IsTheShortestCodeAndNeverLongerThanAGreedyOne)
{
    uint32_t seed = 100;
    for (const picture_kind& kind : kinds) {
        for (const size_t count :
             {size_t{1}, size_t{2}, size_t{93}, size_t{94}, size_t{95}, size_t{189}, size_t{777}, size_t{4000}}) {
            SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(count) + " pixels");
            const std::vector<uint8_t> pixels = kind.make(count, seed++);
            const size_t size = fen_rle_encode(pixels).size();
            EXPECT_LE(size, greedy_size(pixels));
            EXPECT_EQ(size, shortest_size(pixels));
        }
    }
}

// The bytes are written out here, so this test holds the format in place even if the fast encoder
// and the reference were changed alike.
TEST(FenRleEncoderSize, CodesRunsAsTheGameFilesHaveThem)
{
    struct code_case {
        const char* what;
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> code;
    };
    std::vector<uint8_t> run_95(95, 7);
    std::vector<uint8_t> run_96_high(96, 0xC0);
    // The first byte of a code is 0xA1 plus the run length: 0xA2 for 1, 0xA3 for 2, up to 0xFF for
    // 94. The 95th low pixel stands bare, while 96 high pixels leave a run of 2, which is 0xA3 and
    // the value.
    const code_case cases[] = {
        {"one pixel below 0xA2 is itself", {0xA1}, {0xA1}},
        {"one pixel of 0xA2 needs a code", {0xA2}, {0xA2, 0xA2}},
        {"two equal pixels are one code", {3, 3}, {0xA3, 3}},
        {"94 pixels are one code", std::vector<uint8_t>(94, 0xFF), {0xFF, 0xFF}},
        {"95 low pixels: a code and the last alone", run_95, {0xFF, 7, 7}},
        {"96 high pixels: two codes", run_96_high, {0xFF, 0xC0, 0xA3, 0xC0}},
        {"no pixels, no code", {}, {}},
    };
    for (const code_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fen_rle_encode(c.pixels), c.code);
    }
}

// ---- Records through the reader ----

struct read_record {
    // `consumed` and `past_end` let a test see that the codes end just where the record does.
    // Right pixels alone would not show a stray byte at the end.
    fenpic_record header;
    std::vector<uint8_t> pixels;
    size_t consumed = 0;
    bool past_end = false;
};

// The record as the reader's core takes it: header, then pixels.
read_record read_back(const std::vector<uint8_t>& bytes)
{
    read_record r;
    byte_reader in(bytes);
    // A failure here is noted but does not stop the helper, so the pixels are still read with
    // whatever the header holds. The first failure reported is the one to look at.
    EXPECT_EQ(decode_fenpic_record_header(in, true, r.header), fenpic_error::none);
    r.pixels.resize(r.header.image_size);
    decode_fenpic_record_pixels(in, r.header, r.pixels);
    r.consumed = in.position();
    r.past_end = in.past_end();
    return r;
}

uint16_t size_field(const std::vector<uint8_t>& record)
{
    // The size field follows five 16-bit fields and so stands at byte 10 of the 12-byte header.
    // The record must hold at least those 12 bytes.
    return get_le16(record.data() + 10);
}

TEST(FenpicRecord, EveryRecordDecodesThroughTheReaderToItsPixels)
{
    struct shape {
        uint16_t width, height;
    };
    // 1 x 1, a small one, the widest, the highest, and the most pixels the reader takes.
    const shape shapes[] = {{1, 1}, {7, 3}, {64, 64}, {340, 191}, {295, 220}, {325, 200}};
    uint32_t seed = 7;
    for (const picture_kind& kind : kinds) {
        for (const shape s : shapes) {
            const std::vector<uint8_t> pixels = kind.make(size_t{s.width} * s.height, seed++);
            for (const record_compression how : {record_compression::smaller, record_compression::always}) {
                SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(s.width) + " x " +
                             std::to_string(s.height) + (how == record_compression::always ? ", always" : ", smaller"));
                const std::vector<uint8_t> record = encode_fenpic_record(-5, 300, s.width, s.height, pixels, true, how);
                const read_record back = read_back(record);
                EXPECT_EQ(back.header.x_offset, -5);
                EXPECT_EQ(back.header.y_offset, 300);
                EXPECT_EQ(back.pixels, pixels);
                EXPECT_EQ(back.consumed, record.size()) << "the next record starts after the last code";
                EXPECT_FALSE(back.past_end);
                // Both sizes are worked out here from the pixels, apart from the record. A
                // compressed record carries 64 more bytes before its codes, so the 1 x 1 and 7 x 3
                // pictures stay raw under `smaller` and grow under `always`.
                const size_t raw = fenpic_record_header_bytes + pixels.size();
                const size_t compressed =
                    fenpic_record_header_bytes + cif_skipped_block_bytes + fen_rle_encode(pixels).size();
                if (how == record_compression::smaller) {
                    // The comparison is strict: at equal length the record is raw.
                    EXPECT_EQ(back.header.rle, compressed < raw) << "compressed exactly when that is smaller";
                    EXPECT_EQ(record.size(), std::min(raw, compressed));
                } else {
                    // This holds as long as the block and codes of no picture here have a length
                    // whose low 16 bits equal its pixel count. Such a record is written raw even
                    // under `always`, as the size field test below shows, so mind this when adding
                    // kinds or shapes.
                    EXPECT_TRUE(back.header.rle);
                    EXPECT_EQ(record.size(), compressed);
                }
            }
        }
    }
}

TEST(FenpicRecord, RecordsOneAfterAnotherReadBackAsAFile)
{
    // Each kind compressed or not as is smaller, then read as a CIF file: every
    // record starts where the codes of the one before end.
    std::vector<uint8_t> file;
    std::vector<std::vector<uint8_t>> want;
    uint32_t seed = 40;
    for (const picture_kind& kind : kinds) {
        // One picture is added for each kind, in table order, so want[i] belongs to kinds[i] in
        // the loop at the end.
        want.push_back(kind.make(90 * 70, seed++));
        append_fenpic_record(file, 1, 2, 90, 70, want.back(), true, record_compression::smaller);
        if (want.size() == max_pictures)
            break;
    }
    picture_file read;
    ASSERT_EQ(message(read_picture_file(file, {true, img_form::records}, program_heap(), read)), "");
    ASSERT_EQ(read.pictures.size(), want.size());
    // The reader must find the end of the last record at the end of the file. If it took too few
    // or too many bytes for a record, the pictures after it or this end would be wrong.
    EXPECT_EQ(read.records_end, file.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(kinds[i].what);
        const std::span<const uint8_t> shown = drawn_pixels(read.pictures[i]);
        EXPECT_TRUE(std::ranges::equal(shown, want[i]));
    }
}

TEST(FenpicRecord, TheSizeFieldNeverMakesACompressedRecordLookRaw)
{
    // 66 pixels of one value and then 134 bare ones: the codes take exactly
    // 200 - 64 bytes, so the block and the codes are as long as the raw pixels.
    std::vector<uint8_t> as_long_as_raw(66, 5);
    const std::vector<uint8_t> bare = alternating(134, 1, 2);
    as_long_as_raw.insert(as_long_as_raw.end(), bare.begin(), bare.end());
    ASSERT_EQ(cif_skipped_block_bytes + fen_rle_encode(as_long_as_raw).size(), 200u);
    // 63 bare pixels, then 65472 that take two bytes each: the block and codes
    // take 65535 + 65536 bytes, whose low 16 bits are the pixels' count.
    std::vector<uint8_t> wraps_to_raw = alternating(63, 1, 2);
    const std::vector<uint8_t> high = alternating(65472, 0xB0, 0xB1);
    wraps_to_raw.insert(wraps_to_raw.end(), high.begin(), high.end());
    // The 63 bare pixels take 63 bytes and the 65472 high ones 130944; with the block of 64 that
    // makes 131071, or 0x1FFFF. Its low 16 bits are 65535, which is also 63 + 65472 and 255 x 257,
    // so the field alone could not tell this record from a raw one.
    ASSERT_EQ(cif_skipped_block_bytes + fen_rle_encode(wraps_to_raw).size(), 65535u + 65536u);
    const std::vector<uint8_t> flat(24000, 0x11);
    const std::vector<uint8_t> noise = random_pixels(24000, 3, 0xA2, 0xFF);
    const std::vector<uint8_t> large_noise = random_pixels(300 * 216, 4, 0xA2, 0xFF);

    struct field_case {
        const char* what;
        uint16_t width, height;
        // A reference, so the vectors above must outlive the table of cases.
        const std::vector<uint8_t>& pixels;
        bool cif;
        record_compression how;
        bool compressed;
        size_t field;  // what the size field holds
    };
    // For the flat picture the codes are 255 full runs of 94 and one of 30, 256 codes of 2 bytes.
    // With the block that is 576, far below the 24000 raw bytes.
    const size_t flat_body = cif_skipped_block_bytes + fen_rle_encode(flat).size();
    const size_t noise_body = cif_skipped_block_bytes + fen_rle_encode(noise).size();
    const size_t large_body = cif_skipped_block_bytes + fen_rle_encode(large_noise).size();
    const field_case cases[] = {
        {"smaller, and it is: the bytes after the header", 200, 120, flat, true, record_compression::smaller, true,
         flat_body},
        {"smaller, and it is not: raw", 200, 120, noise, true, record_compression::smaller, false, 24000},
        {"always, though larger", 200, 120, noise, true, record_compression::always, true, noise_body},
        {"never", 200, 120, flat, true, record_compression::never, false, 24000},
        {"an IMG file has no compressed records", 200, 120, flat, false, record_compression::always, false, 24000},
        {"as long as raw, smaller: raw", 20, 10, as_long_as_raw, true, record_compression::smaller, false, 200},
        {"as long as raw, always: raw, which the reader would take it for", 20, 10, as_long_as_raw, true,
         record_compression::always, false, 200},
        {"always, more than 65535 bytes: their low 16 bits", 300, 216, large_noise, true, record_compression::always,
         true, large_body & 0xFFFF},
        {"always, low 16 bits of the pixels' count: raw", 255, 257, wraps_to_raw, true, record_compression::always,
         false, 65535},
    };
    for (const field_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> record = encode_fenpic_record(3, 4, c.width, c.height, c.pixels, c.cif, c.how);
        EXPECT_EQ(size_field(record), c.field);
        // A record is raw exactly when its size field equals width times height. The width is
        // widened first so that the product is computed as a size_t.
        const bool looks_compressed = size_field(record) != size_t{c.width} * c.height;
        EXPECT_EQ(looks_compressed, c.compressed);
        if (c.compressed) {
            EXPECT_EQ(record.size(),
                      fenpic_record_header_bytes + cif_skipped_block_bytes + fen_rle_encode(c.pixels).size());
            // Bytes 12 to 75 are the block between the header and the codes; no block was passed,
            // so zeros are expected.
            EXPECT_TRUE(std::all_of(record.begin() + 12, record.begin() + 76, [](uint8_t b) { return b == 0; }))
                << "a new record's block is zeros";
        } else {
            EXPECT_EQ(record.size(), fenpic_record_header_bytes + c.pixels.size());
            EXPECT_TRUE(std::equal(c.pixels.begin(), c.pixels.end(), record.begin() + 12));
        }
        // The writer's field is checked for each case, but a picture can be read back only if it
        // is within the reader's limits.
        if (c.pixels.size() <= max_picture_bytes && c.width <= max_picture_width && c.height <= max_picture_height &&
            size_t{c.width} * c.height == c.pixels.size()) {
            const read_record back = read_back(record);
            EXPECT_EQ(back.pixels, c.pixels);
            EXPECT_EQ(back.consumed, record.size());
        }
    }
}

TEST(FenpicRecord, ACompressedRecordHoldsTheBlockItIsGiven)
{
    const std::vector<uint8_t> pixels(200, 0x42);
    std::vector<uint8_t> block(cif_skipped_block_bytes);
    // The bytes run from 0xE0 to 0xFF and then wrap to 0x00 to 0x1F. All 64 differ, so a block
    // that is shifted or left as zeros is noticed.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(0xE0 + i);
    std::vector<uint8_t> out{9, 9};
    EXPECT_TRUE(append_fenpic_record(out, 0, 0, 20, 10, pixels, true, record_compression::smaller, block));
    // The 200 equal pixels are runs of 94, 94 and 12, three codes of 2 bytes, which gives the 6.
    // The block starts at 14: the 2 bytes already there and the header's 12.
    ASSERT_EQ(out.size(), 2 + fenpic_record_header_bytes + cif_skipped_block_bytes + 6);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), out.begin() + 14));
    EXPECT_EQ(out[0], 9) << "what was in the vector stays";
}

// ---- The writer ----

// A CIF file: a compressed record with a block of its own, a raw one, 3 bytes after.
struct cif_fixture {
    // The members are initialised in the order they are declared, before the constructor body
    // builds the file from them. `first` and `second` keep the bytes of each record so that tests
    // can compare a record that was not changed.
    std::vector<uint8_t> compressed_pixels = runs_of(30 * 20, 5, 5, 40, 0x90, 0xB0);
    std::vector<uint8_t> raw_pixels = random_pixels(8 * 8, 6);
    std::vector<uint8_t> block = random_pixels(cif_skipped_block_bytes, 7);
    std::vector<uint8_t> first, second, file;
    picture_file read;

    cif_fixture()
    {
        byte_builder b;
        // These codes come from the test support's encoder and not from the one under test, so the
        // input file does not depend on the code being checked.
        const std::vector<uint8_t> codes = cif_encode(compressed_pixels);
        b.u16(10).u16(20).u16(30).u16(20).u16(0x5555).u16(static_cast<unsigned>(64 + codes.size()));
        b.append(block).append(codes);
        first = b.bytes;
        byte_builder r;
        // The size field is 64 because the picture has 8 x 8 pixels, which marks the record as
        // raw. That the skipped block is also 64 bytes long plays no part here.
        r.u16(1).u16(2).u16(8).u16(8).u16(0x6666).u16(64).append(raw_pixels);
        second = r.bytes;
        file = first;
        file.insert(file.end(), second.begin(), second.end());
        file.insert(file.end(), {1, 2, 3});
        EXPECT_EQ(message(read_picture_file(file, {true, img_form::records}, program_heap(), read)), "");
    }
    // With `cif` false the writer gets the same file without being told that it is a CIF file,
    // though it was read as one.
    picture_file_view view(bool cif = true) const
    {
        picture_file_view v = read.view(file);
        v.cif = cif;
        return v;
    }
};

std::vector<uint8_t> bytes_of(const std::vector<uint8_t>& file, size_t from, size_t count)
{
    // The caller must keep from + count within the file; nothing here checks it.
    return {file.begin() + static_cast<std::ptrdiff_t>(from), file.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

TEST(CifWriter, WritesAChangedRecordInTheFormItHadAndANewOneCompressedWhenSmaller)
{
    const cif_fixture f;
    ASSERT_EQ(f.read.pictures.size(), 2u);
    // The cases below count on record 0 being read as compressed. That needs its size field to
    // differ from its 600 pixels.
    ASSERT_TRUE(f.read.pictures[0].rle);
    const std::vector<uint8_t> flat(30 * 20, 0x33);
    const std::vector<uint8_t> noise = random_pixels(30 * 20, 8, 0xA2, 0xFF);
    const std::vector<uint8_t> flat_small(8 * 8, 0x44);
    const auto none = std::optional<record_compression>{};
    struct writer_case {
        const char* what;
        int index;
        std::vector<uint8_t> pixels;
        uint16_t width, height;
        std::optional<record_compression> how;
        bool cif;
        bool compressed;
    };
    // Index 2 is one past the two records of the file and so adds a record. Flat 30 x 20 pixels
    // take 64 + 14 bytes compressed against 600 raw. The flat 8 x 8 picture takes 64 + 2 against
    // 64, so `always` makes that record larger, and a named form wins over the form the record
    // had.
    const writer_case cases[] = {
        {"a compressed record stays compressed", 0, flat, 30, 20, none, true, true},
        {"... though its new pixels take more compressed", 0, noise, 30, 20, none, true, true},
        {"a raw record stays raw", 1, flat_small, 8, 8, none, true, false},
        {"a new record compressed when smaller", 2, flat, 30, 20, none, true, true},
        {"a new record raw when that is smaller", 2, noise, 30, 20, none, true, false},
        {"always", 1, flat_small, 8, 8, record_compression::always, true, true},
        {"never", 0, flat, 30, 20, record_compression::never, true, false},
        {"smaller", 0, noise, 30, 20, record_compression::smaller, true, false},
        {"a file not told it is a CIF file: raw", 0, flat, 30, 20, none, false, false},
    };
    for (const writer_case& c : cases) {
        SCOPED_TRACE(c.what);
        picture_change change{c.index, 7, -8, c.width, c.height, c.pixels};
        change.compression = c.how;
        const picture_write_result r = write_picture_file(f.view(c.cif), {&change, 1}, record_form::keep_unchanged);
        ASSERT_EQ(r.error, picture_write_error::none);
        // The expected record is made with `always` or `never` and not with `smaller`, so the
        // choice between the forms is checked against the table and not against the encoder's own
        // decision.
        const std::vector<uint8_t> record =
            c.compressed || c.how == record_compression::always
                ? encode_fenpic_record(7, -8, c.width, c.height, c.pixels, c.cif, record_compression::always)
                : encode_fenpic_record(7, -8, c.width, c.height, c.pixels, c.cif, record_compression::never);
        std::vector<uint8_t> want;
        const std::vector<uint8_t>& kept_first = c.index == 0 ? record : f.first;
        want.insert(want.end(), kept_first.begin(), kept_first.end());
        // Just the block is carried over from the old record; the rest of the header is as
        // encode_fenpic_record makes it, which is not told the old 0x5555. Record 1 was raw and
        // has no block to give, so when compressed it gets zeros, as a new record does.
        if (c.index == 0 && c.compressed)  // the block of the record replaced
            std::copy(f.block.begin(), f.block.end(), want.begin() + 12);
        const std::vector<uint8_t>& kept_second = c.index == 1 ? record : f.second;
        want.insert(want.end(), kept_second.begin(), kept_second.end());
        // A new record goes after the last one and before the 3 bytes that follow the records,
        // which must stay at the end of the file.
        if (c.index == 2)
            want.insert(want.end(), record.begin(), record.end());
        want.insert(want.end(), {1, 2, 3});
        EXPECT_EQ(r.bytes, want);
        // Where the changed record starts in the output: at 0, after the unchanged first record,
        // or where the 3 trailing bytes began.
        const size_t written_at = c.index == 0 ? 0 : c.index == 1 ? f.first.size() : f.file.size() - 3;
        EXPECT_EQ(size_field(bytes_of(r.bytes, written_at, 12)) != size_t{c.width} * c.height, c.compressed);

        picture_file again;
        ASSERT_EQ(message(read_picture_file(r.bytes, {true, img_form::records}, program_heap(), again)), "");
        // Stops the test before the index is used if the file reads back with too few records.
        ASSERT_GT(again.pictures.size(), static_cast<size_t>(c.index));
        EXPECT_TRUE(std::ranges::equal(drawn_pixels(again.pictures[static_cast<size_t>(c.index)]), c.pixels));
    }
}

TEST(CifWriter, RebuildingEveryRecordWritesRawWhateverTheChangeSays)
{
    const cif_fixture f;
    const std::vector<uint8_t> flat(30 * 20, 0x33);
    std::vector<uint8_t> want;
    for (const auto how : {std::optional<record_compression>{}, std::optional(record_compression::always),
                           std::optional(record_compression::smaller), std::optional(record_compression::never)}) {
        picture_change change{0, 7, -8, 30, 20, flat};
        change.compression = how;
        const picture_write_result r = write_picture_file(f.view(), {&change, 1}, record_form::rebuild_every_record);
        ASSERT_EQ(r.error, picture_write_error::none);
        // Built on the first pass and then kept, so the four choices are held to the same bytes.
        // The unchanged second record is made anew as well, and neither the block nor the 3
        // trailing bytes are expected in the output.
        if (want.empty()) {
            want = encode_fenpic_record(7, -8, 30, 20, flat, false, record_compression::never);
            const std::vector<uint8_t> second =
                encode_fenpic_record(1, 2, 8, 8, f.raw_pixels, false, record_compression::never);
            want.insert(want.end(), second.begin(), second.end());
        }
        EXPECT_EQ(r.bytes, want);
    }
}

}  // namespace
