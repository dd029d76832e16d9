// fenpix import and compressed CIF records, end to end: the sample maker's game
// folder, a picture exported, edited and imported with the real binary. A
// compressed picture stays compressed and the file stays small, every other
// record keeps its bytes, and --compress forces either form.
#include <gtest/gtest.h>
#include <array>
#include <filesystem>
#include <string>
#include <vector>
#include "fenpix_fixtures.h"
#include "pictures/fen_rle_encode.h"
#include "pictures/little_endian.h"
#include "pictures/picture_records.h"
#include "pictures/png_encoder.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

indexed_png read_png(const temp_dir& dir, const std::string& name)
{
    indexed_png png;
    std::string error;
    EXPECT_TRUE(read_indexed_png(dir.path(name), png, error)) << name << ": " << error;
    return png;
}

// The game folder in dir/game and every picture of SAMPLE.CIF exported to dir/out.
void export_sample(const temp_dir& dir)
{
    ASSERT_EQ(make_samples(dir, {"game"}).status, 0);
    ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.CIF", "-o", "out"}).status, 0);
}

// The exported picture with a band of its rows painted over with other indices,
// written as an editor that keeps the palette writes it (no grAb: the offsets stay).
std::vector<uint8_t> paint_band(const temp_dir& dir, const std::string& name, uint8_t left = 0x07)
{
    indexed_png png = read_png(dir, name);
    EXPECT_FALSE(png.indices.empty());
    const auto width = static_cast<size_t>(png.width);
    for (size_t y = 10; y < 20 && y < static_cast<size_t>(png.height); ++y)
        for (size_t x = 0; x < width; ++x)
            png.indices[y * width + x] = static_cast<uint8_t>(x < width / 2 ? left : 0xE0 + x / 8 % 3);
    std::array<rgb8, 256> colours{};
    for (size_t i = 0; i < png.palette.size() && i < 256; ++i)
        colours[i] = {png.palette[i][0], png.palette[i][1], png.palette[i][2]};
    dir.write(name, encode_indexed_png(static_cast<uint32_t>(png.width), static_cast<uint32_t>(png.height), png.indices,
                                       colours));
    return png.indices;
}

// The records of a CIF file as the reader finds them.
struct cif_records {
    std::vector<uint8_t> bytes;
    picture_file read;

    explicit cif_records(const std::vector<uint8_t>& file) : bytes(file)
    {
        EXPECT_EQ(message(read_picture_file(bytes, {true, img_form::records}, program_heap(), read)), "");
    }
    size_t count() const { return read.pictures.size(); }
    std::vector<uint8_t> record(size_t i) const
    {
        const picture_place& p = read.places.at(i);
        return {bytes.begin() + static_cast<std::ptrdiff_t>(p.offset),
                bytes.begin() + static_cast<std::ptrdiff_t>(p.offset + p.length)};
    }
    bool compressed(size_t i) const { return read.pictures.at(i).rle; }
    std::vector<uint8_t> after_records() const
    {
        return {bytes.begin() + static_cast<std::ptrdiff_t>(read.records_end), bytes.end()};
    }
};

// Every record but `changed` has the bytes it had, and so have the bytes after the last.
void expect_others_kept(const cif_records& before, const cif_records& after, size_t changed)
{
    ASSERT_EQ(after.count(), before.count());
    for (size_t i = 0; i < before.count(); ++i) {
        if (i == changed)
            continue;
        SCOPED_TRACE("picture " + std::to_string(i + 1));
        EXPECT_EQ(after.record(i), before.record(i));
    }
    EXPECT_EQ(after.after_records(), before.after_records());
}

// The pixels of picture `number` of the game's SAMPLE.CIF, through a fresh export.
std::vector<uint8_t> exported_pixels(const temp_dir& dir, int number)
{
    fs::remove_all(dir.path("peek"));
    EXPECT_EQ(fenpix(dir, {"export", "game/SAMPLE.CIF", "-o", "peek"}).status, 0);
    return read_png(dir, "peek/SAMPLE.CIF-0" + std::to_string(number) + ".png").indices;
}

}  // namespace

TEST(FenpixCompress, AnEditedCompressedPictureIsWrittenCompressed)
{
    temp_dir dir;
    export_sample(dir);
    const cif_records before(dir.read("game/SAMPLE.CIF"));
    ASSERT_TRUE(before.compressed(0)) << "the sample's first picture, 200 x 120, is compressed";
    const std::vector<uint8_t> edited = paint_band(dir, "out/SAMPLE.CIF-01.png");

    const run_result r = fenpix(dir, {"import", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    const cif_records after(dir.read("game/SAMPLE.CIF"));
    EXPECT_TRUE(after.compressed(0));
    // The header, the 64-byte block and the codes, where raw it would be 12 + 24000
    // bytes (the file 39,297 bytes long).
    const std::vector<uint8_t> old_record = before.record(0), new_record = after.record(0);
    EXPECT_EQ(new_record.size(), 12 + 64 + fen_rle_encode(edited).size());
    EXPECT_EQ(after.bytes.size(), before.bytes.size() - old_record.size() + new_record.size());
    EXPECT_LT(after.bytes.size(), 24000u);
    expect_others_kept(before, after, 0);
    // The unused word is 0 as in every record made anew; the 64 bytes before the
    // codes are the old record's; the size field holds the bytes after the header.
    EXPECT_EQ(get_le16(new_record.data() + 8), 0);
    EXPECT_TRUE(std::equal(old_record.begin() + 12, old_record.begin() + 76, new_record.begin() + 12));
    EXPECT_EQ(get_le16(new_record.data() + 10), new_record.size() - 12);
    EXPECT_EQ(exported_pixels(dir, 1), edited);
    EXPECT_NE(fenpix(dir, {"ls", "-l", "game/SAMPLE.CIF"}).out.find("1: 200x120 rle @100,60"), std::string::npos);
}

TEST(FenpixCompress, CompressChoosesTheFormOfAChangedPicture)
{
    struct compress_case {
        const char* what;
        std::vector<std::string> options;
        int number;  // the picture edited, 1-based
        bool compressed;
    };
    const compress_case cases[] = {
        {"never: the compressed picture raw, as before", {"--compress", "never"}, 1, false},
        {"auto: a raw picture stays raw", {}, 2, false},
        {"always: a raw picture compressed", {"--compress", "always"}, 2, true},
        {"auto, said: a compressed picture stays compressed", {"--compress", "auto"}, 4, true},
    };
    for (const compress_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        export_sample(dir);
        const cif_records before(dir.read("game/SAMPLE.CIF"));
        const std::vector<uint8_t> edited = paint_band(dir, "out/SAMPLE.CIF-0" + std::to_string(c.number) + ".png");
        std::vector<std::string> args = {"import", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const run_result r = fenpix(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto changed = static_cast<size_t>(c.number - 1);
        const cif_records after(dir.read("game/SAMPLE.CIF"));
        EXPECT_EQ(after.compressed(changed), c.compressed);
        const FEN_PICTURE& p = after.read.pictures[changed];
        EXPECT_EQ(after.record(changed).size(),
                  c.compressed ? 12 + 64 + fen_rle_encode(edited).size() : 12 + size_t{p.width} * p.height);
        expect_others_kept(before, after, changed);
        EXPECT_EQ(exported_pixels(dir, c.number), edited);
    }
}

TEST(FenpixCompress, NeverWritesTheFileAsBeforeAndAlwaysCompressesItAgain)
{
    // Every changed record was written raw: 23,613 bytes, the 200 x 120 picture
    // raw 39,297. Compressed again, the file is the old one with the new codes.
    temp_dir dir;
    export_sample(dir);
    ASSERT_EQ(dir.read("game/SAMPLE.CIF").size(), 23613u);
    const size_t old_record = cif_records(dir.read("game/SAMPLE.CIF")).record(0).size();
    paint_band(dir, "out/SAMPLE.CIF-01.png");
    ASSERT_EQ(fenpix(dir, {"import", "out", "--compress", "never", "--no-backup"}).status, 0);
    EXPECT_EQ(dir.read("game/SAMPLE.CIF").size(), 39297u);
    // Back compressed: the picture edited again in a fresh export.
    ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.CIF", "-o", "again"}).status, 0);
    const std::vector<uint8_t> edited = paint_band(dir, "again/SAMPLE.CIF-01.png", 0x08);
    ASSERT_EQ(fenpix(dir, {"import", "again", "--compress", "always", "--no-backup"}).status, 0);
    EXPECT_EQ(dir.read("game/SAMPLE.CIF").size(), 23613 - old_record + 12 + 64 + fen_rle_encode(edited).size());
}

TEST(FenpixCompress, ANewPictureIsCompressedWhenThatIsSmaller)
{
    struct append_case {
        const char* what;
        std::vector<std::string> options;
        bool flat;  // a picture of one colour, else one of no two neighbours alike
        bool compressed;
    };
    const append_case cases[] = {
        {"auto, a flat picture: compressed", {}, true, true},
        {"auto, a busy picture: raw", {}, false, false},
        {"never", {"--compress", "never"}, true, false},
        {"always", {"--compress", "always"}, false, true},
    };
    for (const append_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        export_sample(dir);
        const cif_records before(dir.read("game/SAMPLE.CIF"));
        const indexed_png model = read_png(dir, "out/SAMPLE.CIF-01.png");
        std::vector<uint8_t> pixels(40 * 30);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = c.flat ? uint8_t{0x21} : static_cast<uint8_t>(0xC0 + i % 2 + (i / 40) % 2 * 2);
        std::array<rgb8, 256> colours{};
        for (size_t i = 0; i < model.palette.size() && i < 256; ++i)
            colours[i] = {model.palette[i][0], model.palette[i][1], model.palette[i][2]};
        dir.write("new.png", encode_indexed_png(40, 30, pixels, colours));
        std::vector<std::string> args = {"import", "new.png", "game/SAMPLE.CIF", "--append"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const run_result r = fenpix(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const cif_records after(dir.read("game/SAMPLE.CIF"));
        ASSERT_EQ(after.count(), before.count() + 1);
        for (size_t i = 0; i < before.count(); ++i)
            EXPECT_EQ(after.record(i), before.record(i));
        EXPECT_EQ(after.compressed(before.count()), c.compressed);
        EXPECT_TRUE(std::ranges::equal(drawn_pixels(after.read.pictures[before.count()]), pixels));
    }
}

TEST(FenpixCompress, AnUnknownFormIsAUsageError)
{
    temp_dir dir;
    export_sample(dir);
    const std::vector<uint8_t> before = dir.read("game/SAMPLE.CIF");
    paint_band(dir, "out/SAMPLE.CIF-01.png");
    const run_result r = fenpix(dir, {"import", "out", "--compress", "sometimes"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--compress"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("game/SAMPLE.CIF"), before);
}

TEST(FenpixCompress, TheSampleMakersCompressedRecordsAreTheEncodersByteForByte)
{
    // The sample maker codes its pictures greedily, as the game's files have them:
    // the shortest code, which the encoder writes too, with a block of zeros.
    temp_dir dir;
    ASSERT_EQ(make_samples(dir, {"game"}).status, 0);
    const cif_records sample(dir.read("game/SAMPLE.CIF"));
    size_t compressed = 0;
    for (size_t i = 0; i < sample.count(); ++i) {
        if (!sample.compressed(i))
            continue;
        SCOPED_TRACE("picture " + std::to_string(i + 1));
        ++compressed;
        const FEN_PICTURE& p = sample.read.pictures[i];
        EXPECT_EQ(encode_fenpic_record(p.x_offset, p.y_offset, p.width, p.height, drawn_pixels(p), true,
                                       record_compression::smaller),
                  sample.record(i));
    }
    EXPECT_EQ(compressed, 3u);
}

TEST(FenpixCompress, AnImgFileStaysRawWhateverCompressSays)
{
    // The game reads no compressed picture from an IMG file.
    temp_dir dir;
    ASSERT_EQ(make_samples(dir, {"game"}).status, 0);
    ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.IMG", "-o", "out"}).status, 0);
    const std::vector<uint8_t> edited = paint_band(dir, "out/SAMPLE.IMG-01.png");
    const run_result r = fenpix(dir, {"import", "out", "--compress", "always"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> img = dir.read("game/SAMPLE.IMG");
    ASSERT_EQ(img.size(), 12 + edited.size());
    EXPECT_EQ(get_le16(img.data() + 10), edited.size());
    EXPECT_TRUE(std::equal(edited.begin(), edited.end(), img.begin() + 12));
}
