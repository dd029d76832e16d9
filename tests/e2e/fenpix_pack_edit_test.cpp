// fenpix pack and edit end to end: a new CIF from frames gives back the frames'
// pixels and offsets; an edit changes the records it names and leaves every
// other record's bytes; a refusal writes nothing.
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "fenpix_fixtures.h"
#include "pictures/fenpic_record.h"
#include "pictures/png_codec.h"
#include "pictures/picture_records.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A plain substring search, so a test pins the phrase that matters and not the whole message.
bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The samples in dir/game, and SAMPLE.CIF's six pictures exported into dir/frames.
void make_frames(const temp_dir& dir)
{
    // Both steps must succeed before frame(n) names a file that exists. A failure here ends only
    // this helper, and the test goes on to its own checks.
    ASSERT_EQ(make_samples(dir, {"game"}).status, 0);
    ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.CIF", "-o", "frames"}).status, 0);
}

// The single 0 is fixed, so n is one digit; make_frames gives 1 to 6. frame(5) is
// frames/SAMPLE.CIF-05.png.
std::string frame(int n)
{
    return "frames/SAMPLE.CIF-0" + std::to_string(n) + ".png";
}

// Pixels are held as palette indices, so two pictures are equal when their indices are, whatever
// colours a palette gives them.
struct picture_seen {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> indices;
    png_offsets offsets;
    // The present flag counts too: a picture without offsets is not equal to one whose offsets are
    // stated as 0,0.
    bool operator==(const picture_seen& o) const
    {
        return width == o.width && height == o.height && indices == o.indices && offsets.present == o.offsets.present &&
               offsets.x == o.offsets.x && offsets.y == o.offsets.y;
    }
};

picture_seen png_at(const temp_dir& dir, const std::string& name)
{
    // decode_png returns its error as text, empty on success. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value.
    decoded_png png;
    EXPECT_EQ(decode_png(dir.read(name), png, 1u << 20), "") << name;
    return {png.width, png.height, png.indices, png.offsets};
}

// Every picture of `file` as an export gives it.
std::vector<picture_seen> exported(const temp_dir& dir, const std::string& file)
{
    // The loop below takes every numbered file it finds, so pictures left by an earlier, longer
    // export would be counted as this file's.
    fs::remove_all(dir.path("peek"));
    const run_result r = fenpix(dir, {"export", file, "-o", "peek", "--palette", "game/MAP.PAL"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<picture_seen> out;
    const std::string name = fs::path(file).filename().string();
    // Counts up until the first number with no file, so the size of the result is the number of
    // pictures exported. %02d pads to two digits and grows when needed: 5 gives -05, 100 gives
    // -100.
    for (int n = 1;; ++n) {
        char png[128];
        std::snprintf(png, sizeof png, "peek/%s-%02d.png", name.c_str(), n);
        if (!dir.exists(png))
            break;
        out.push_back(png_at(dir, png));
    }
    return out;
}

// A file's records, each its bytes, and the bytes after the last.
struct records_seen {
    // One entry for each record the reader placed, header included, so equal entries mean that the
    // stored form is the same and not just the picture.
    std::vector<std::vector<uint8_t>> records;
    std::vector<uint8_t> after;
};

records_seen records_of(const std::vector<uint8_t>& bytes)
{
    picture_file read;
    heap h;
    fenpic_options options;
    // Set whatever the bytes are, so callers pass the contents of CIF files only.
    options.cif = true;
    options.pixels = false;
    EXPECT_EQ(read_picture_file(bytes, options, h, read).error, fenpic_error::none);
    records_seen out;
    // Each place gives an offset and a length in the file; the record is cut out of the original
    // bytes and not encoded anew.
    for (const picture_place& p : read.places)
        out.records.emplace_back(bytes.begin() + static_cast<ptrdiff_t>(p.offset),
                                 bytes.begin() + static_cast<ptrdiff_t>(p.offset + p.length));
    // Empty when the file ends with the last record read.
    out.after.assign(bytes.begin() + static_cast<ptrdiff_t>(read.records_end), bytes.end());
    return out;
}

// A greyscale PNG (not the game palette) of width x height.
std::vector<uint8_t> grey_png(uint32_t width, uint32_t height)
{
    // Index i is the grey (i,i,i).
    std::array<rgb8, 256> grey{};
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
    // Widening width first makes the product a size_t, so it cannot wrap at 32 bits.
    std::vector<uint8_t> pixels(size_t{width} * height);
    // The cast keeps the low eight bits, so the values wrap round: pixel 36 is 252 and pixel 37 is
    // 259 - 256 = 3.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 7);
    return encode_indexed_png(width, height, pixels, grey);
}

// Every name under the folder, for "nothing else was written".
std::vector<std::string> everything_in(const temp_dir& dir)
{
    // Names only, folders included. A file rewritten under its own name does not show here, so the
    // tests compare bytes as well.
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.root()))
        names.push_back(fs::relative(e.path(), dir.root()).string());
    // A directory iterator has no set order; sorting lets two lists be compared with ==.
    std::ranges::sort(names);
    return names;
}

}  // namespace

TEST(FenpixPack, FramesPackedAndExportedAgainAreTheFramesWithTheirOffsets)
{
    temp_dir dir;
    make_frames(dir);
    const run_result r = fenpix(dir, {"pack", "frames", "-o", "NEW.CIF", "--palette", "game/MAP.PAL"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "NEW.CIF: written, 6 pictures")) << r.out;
    EXPECT_TRUE(has(r.out, "NEW.CIF picture 5 (frames/SAMPLE.CIF-05.png): 40 x 48 at 20,48")) << r.out;
    // The expected pictures come from the exported PNGs, so the trip is frames to NEW.CIF and back
    // to PNG, with offsets compared as well as pixels.
    std::vector<picture_seen> frames;
    for (int n = 1; n <= 6; ++n)
        frames.push_back(png_at(dir, frame(n)));
    EXPECT_TRUE(exported(dir, "NEW.CIF") == frames);
    // The same pictures as the file they were exported from, and no backup of a new file.
    EXPECT_TRUE(exported(dir, "game/SAMPLE.CIF") == frames);
    EXPECT_FALSE(dir.exists("NEW.CIF.bak"));

    // Every sample picture in the game palette, from the three kinds of file, in one CIF.
    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "all", "--exclude", "SCREEN.IMG"}).status, 0);
    // args[0] is the command, which is why the loop that reads the pictures back starts at 1.
    std::vector<std::string> args = {"pack"};
    for (int n = 1; n <= 6; ++n)
        args.push_back("all/SAMPLE.CIF-0" + std::to_string(n) + ".png");
    args.push_back("all/SAMPLE.IMG-01.png");
    for (int n = 1; n <= 7; ++n)
        args.push_back("all/TEXTURE.210-0" + std::to_string(n) + ".png");
    // Filled while args still holds nothing but the command and picture names: 6 from the CIF, 1
    // from the IMG and 7 from the texture file, 14 in all. The options must be added after this,
    // or png_at would try to decode them.
    std::vector<picture_seen> every;
    for (size_t i = 1; i < args.size(); ++i)
        every.push_back(png_at(dir, args[i]));
    args.insert(args.end(), {"-o", "ALL.CIF", "--palette", "game/MAP.PAL"});
    const run_result all = fenpix(dir, args);
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_TRUE(exported(dir, "ALL.CIF") == every);
}

TEST(FenpixPack, EachRecordIsTheOneMakerOfRecordsAsCompressAsksIt)
{
    temp_dir dir;
    make_frames(dir);
    // Each word for --compress is paired with the mode that must be handed to the encoder to get
    // the same bytes.
    const std::pair<const char*, record_compression> modes[] = {{"auto", record_compression::smaller},
                                                                {"always", record_compression::always},
                                                                {"never", record_compression::never}};
    for (const auto& [name, how] : modes) {
        SCOPED_TRACE(name);
        const std::string out = std::string("P-") + name + ".CIF";
        const run_result r =
            fenpix(dir, {"pack", "frames", "-o", out, "--compress", name, "--palette", "game/MAP.PAL"});
        ASSERT_EQ(r.status, 0) << r.err;
        const records_seen written = records_of(dir.read(out));
        // Asserted before the loop, which indexes up to records[5].
        ASSERT_EQ(written.records.size(), 6u);
        for (int n = 1; n <= 6; ++n) {
            const picture_seen f = png_at(dir, frame(n));
            // The encoder is called directly with the frame's pixels and offsets, and the packed
            // record must match it byte for byte. That catches a wrong compression choice, which a
            // comparison of decoded pixels would miss. Pictures count from 1 and the vector from
            // 0, hence n - 1.
            EXPECT_EQ(written.records[static_cast<size_t>(n - 1)],
                      encode_fenpic_record(static_cast<int16_t>(f.offsets.x), static_cast<int16_t>(f.offsets.y),
                                           static_cast<uint16_t>(f.width), static_cast<uint16_t>(f.height), f.indices,
                                           true, how))
                << n;
        }
        // The file is its six records and nothing more.
        EXPECT_TRUE(written.after.empty());
    }
    // A wrong command line ends with status 2; a command that is well formed but refused ends with
    // 1.
    const run_result usage = fenpix(dir, {"pack", "frames", "-o", "Q.CIF", "--compress", "sometimes"});
    EXPECT_EQ(usage.status, 2);
    for (const char* command : {"pack", "edit"}) {
        const run_result help = fenpix(dir, {command, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(has(help.out, std::string("Usage: fenpix ") + command + " ")) << help.out;
    }
}

TEST(FenpixPack, AFoldersPicturesGoInTheOrderTheirNumbersSay)
{
    temp_dir dir;
    make_frames(dir);
    // Named so that byte order would put 10 before 2 and 9, and a PCX among the PNGs.
    fs::create_directory(dir.path("walk"));
    fs::copy_file(dir.path(frame(1)), dir.path("walk/HERO-10.png"));
    fs::copy_file(dir.path(frame(2)), dir.path("walk/HERO-2.png"));
    // The lower-case name is deliberate: in byte order h comes after H, which would put this one
    // last. It must land between HERO-2 and HERO-10.
    fs::copy_file(dir.path(frame(3)), dir.path("walk/hero-9.png"));
    ASSERT_EQ(fenpix(dir, {"export", "game/SAMPLE.CIF", "-o", "pcx", "--format", "pcx"}).status, 0);
    // Picture 5 is 40 x 48, the size that the centre case below relies on.
    fs::copy_file(dir.path("pcx/SAMPLE.CIF-05.pcx"), dir.path("walk/HERO-1.pcx"));
    // Has to be passed over without an error: the packed file holds four pictures, not five.
    dir.write_text("walk/notes.txt", "not a picture");
    const run_result r = fenpix(dir, {"pack", "walk", "-o", "WALK.CIF", "--palette", "game/MAP.PAL"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<picture_seen> walk = exported(dir, "WALK.CIF");
    ASSERT_EQ(walk.size(), 4u);
    // The widths of frames 5, 2, 3 and 1 all differ, so the width alone tells which picture landed
    // where.
    const uint32_t widths[] = {40, 64, 256, 200};  // HERO-1, 2, 9, 10
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(walk[i].width, widths[i]) << i;
    // A PCX has no offsets: it takes --offsets, or centre, or 0,0.
    EXPECT_EQ(walk[0].offsets.x, 0);
    ASSERT_EQ(
        fenpix(dir, {"pack", "walk/HERO-1.pcx", "-o", "C.CIF", "--offsets", "centre", "--palette", "game/MAP.PAL"})
            .status,
        0);
    // The centre of 40 x 48 is half of each side: 20,24.
    EXPECT_EQ(exported(dir, "C.CIF")[0].offsets.x, 20);
    EXPECT_EQ(exported(dir, "C.CIF")[0].offsets.y, 24);
    // The value starts with a minus sign, and must still be read as the value of --offsets and not
    // as another option.
    ASSERT_EQ(fenpix(dir, {"pack", "walk/HERO-1.pcx", "-o", "D.CIF", "--offsets", "-5,7", "--palette", "game/MAP.PAL"})
                  .status,
              0);
    EXPECT_EQ(exported(dir, "D.CIF")[0].offsets.x, -5);
    EXPECT_EQ(exported(dir, "D.CIF")[0].offsets.y, 7);
}

TEST(FenpixPack, AnImgOfOnePictureAndTheRefusalsOfANewFile)
{
    temp_dir dir;
    make_frames(dir);
    const run_result one = fenpix(dir, {"pack", frame(6), "-o", "ONE.IMG", "--palette", "game/MAP.PAL"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(fenpix(dir, {"ls", "ONE.IMG"}).out.find("IMG  1 picture") != std::string::npos);
    EXPECT_TRUE(exported(dir, "ONE.IMG") == std::vector<picture_seen>{png_at(dir, frame(6))});

    // One pixel over the 340 that the reader accepts.
    dir.write("wide.png", grey_png(341, 2));
    // Gives the folder a file that is no picture, so that it exists and still has nothing to pack.
    dir.write("empty/.keep", {});
    // status tells the two kinds of failure apart, 1 for a refused file and 2 for a wrong command
    // line. says is a part of the message on stderr.
    struct refusal {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // ONE.IMG was made above, so it serves as the existing file. In the bad offsets, 70000 is more
    // than the 32767 a signed 16-bit offset can hold. README is no picture, and being named
    // outright it is refused, where a folder's other files are passed over.
    const refusal cases[] = {
        {"two pictures for an IMG", {"pack", frame(1), frame(2), "-o", "TWO.IMG"}, 1, "an IMG file holds one picture"},
        {"an existing file", {"pack", frame(1), "-o", "ONE.IMG"}, 1, "ONE.IMG: already exists (--force replaces it)"},
        {"a picture the reader refuses", {"pack", frame(1), "wide.png", "-o", "W.CIF"}, 1, "at most 340 pixels wide"},
        {"no picture", {"pack", "README", "-o", "R.CIF"}, 1, "R.CIF picture 1 (README)"},
        {"a folder of no pictures", {"pack", "empty", "-o", "E.CIF"}, 1, "empty: no PNG or PCX picture in the folder"},
        {"no file kind", {"pack", frame(1), "-o", "NEW.PNG"}, 2, "the new file's name ends in .CIF"},
        {"bad offsets", {"pack", frame(1), "-o", "O.CIF", "--offsets", "1,70000"}, 2, "--offsets 1,70000"},
        {"no such folder", {"pack", frame(1), "-o", "nowhere/N.CIF"}, 1, "there is no folder nowhere to make it in"},
    };
    dir.write_text("README", "not a picture");
    const std::vector<uint8_t> before = dir.read("ONE.IMG");
    // Taken after every input has been written, README included. A file added to the folder later
    // would make each comparison in the loop fail.
    const std::vector<std::string> names = everything_in(dir);
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--palette", "game/MAP.PAL"});
        const run_result r = fenpix(dir, args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
        EXPECT_EQ(everything_in(dir), names);
    }
    // The list of names cannot show that an existing file was rewritten, so the bytes of ONE.IMG
    // are checked on their own.
    EXPECT_EQ(dir.read("ONE.IMG"), before);
}

TEST(FenpixPack, ForceReplacesWithTheBackupRuleAndPastOneHundredWarns)
{
    temp_dir dir;
    make_frames(dir);
    ASSERT_EQ(fenpix(dir, {"pack", frame(1), "-o", "NEW.CIF", "--palette", "game/MAP.PAL"}).status, 0);
    // The one-picture file, which the backup must still hold after both forced packs.
    const std::vector<uint8_t> first = dir.read("NEW.CIF");
    const run_result forced =
        fenpix(dir, {"pack", frame(2), frame(3), "-o", "NEW.CIF", "--force", "--palette", "game/MAP.PAL"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(has(forced.out, "NEW.CIF: backup NEW.CIF.bak made")) << forced.out;
    EXPECT_EQ(dir.read("NEW.CIF.bak"), first);
    // Frames 2 and 3 alone: --force replaces the file and does not add to it.
    EXPECT_EQ(exported(dir, "NEW.CIF").size(), 2u);
    // The oldest copy stays; --no-backup makes none.
    ASSERT_EQ(fenpix(dir, {"pack", frame(4), "-o", "NEW.CIF", "--force", "--palette", "game/MAP.PAL"}).status, 0);
    // The second forced pack replaced a file of two pictures, yet the backup is still the first
    // file, of one.
    EXPECT_EQ(dir.read("NEW.CIF.bak"), first);
    ASSERT_EQ(fenpix(dir, {"pack", frame(5), "-o", "OTHER.CIF", "--palette", "game/MAP.PAL"}).status, 0);
    ASSERT_EQ(fenpix(dir, {"pack", frame(6), "-o", "OTHER.CIF", "--force", "--no-backup", "--palette", "game/MAP.PAL"})
                  .status,
              0);
    EXPECT_FALSE(dir.exists("OTHER.CIF.bak"));

    std::vector<std::string> args = {"pack"};
    // The same frame 101 times: a picture named again is packed again, and this goes one past the
    // 100 that are read.
    for (int i = 0; i < 101; ++i)
        args.push_back(frame(5));
    args.insert(args.end(), {"-o", "MANY.CIF", "--palette", "game/MAP.PAL"});
    const run_result many = fenpix(dir, args);
    // Going past the limit is a warning and no refusal: the status is 0 and the file is written
    // with all 101 records.
    ASSERT_EQ(many.status, 0) << many.err;
    EXPECT_TRUE(has(many.err, "MANY.CIF holds 101 pictures; fenview and fenpix read the first 100")) << many.err;
    // The two streams are joined so that the test does not depend on which of them ls uses for the
    // note. 101 records less the 100 read leaves 1.
    EXPECT_TRUE(has(fenpix(dir, {"ls", "MANY.CIF"}).err + fenpix(dir, {"ls", "MANY.CIF"}).out,
                    "1 more record after picture 100"));
}

TEST(FenpixEdit, EachEditLeavesEveryOtherRecordsBytes)
{
    temp_dir dir;
    make_frames(dir);
    // SAMPLE.CIF: pictures 1, 3 and 4 stored compressed.
    const std::vector<uint8_t> original = dir.read("game/SAMPLE.CIF");
    // The records before any edit; the from lists below are indices into these.
    const records_seen old = records_of(original);
    ASSERT_EQ(old.records.size(), 6u);
    // A record opens with x and y as 16-bit little-endian numbers. -5 is 0xFFFB, stored FB FF, and
    // 9 is stored 09 00. Picture 3 is a compressed one, so changing just these four bytes shows
    // that its pixel data is not packed again.
    const std::vector<uint8_t> moved_offsets = [&] {
        std::vector<uint8_t> r = old.records[2];
        r[0] = 0xFB, r[1] = 0xFF, r[2] = 9, r[3] = 0;  // -5, 9
        return r;
    }();
    // edits goes on the command line as it stands, and its order matters, since each edit counts
    // pictures as the one before left them.
    struct edit_case {
        const char* what;
        std::vector<std::string> edits;
        std::vector<int> from;  // each new record: the old one (0-based) it is, -1 a new one, -2 picture 3 moved
    };
    // The sequence, step by step, with old records numbered from 0: deleting 1 leaves 1 2 3 4 5;
    // the insert puts the new one in front; --move 1:6 takes it to the end; --offsets 2 then falls
    // on old record 2, which is picture 3; deleting 6 removes the inserted one again. What remains
    // is 1, the moved 2, 3, 4, 5. In a move, N:M means that picture N ends up as picture M.
    const edit_case cases[] = {
        {"delete", {"--delete", "2"}, {0, 2, 3, 4, 5}},
        {"delete a compressed one", {"--delete", "1"}, {1, 2, 3, 4, 5}},
        {"move", {"--move", "1:6"}, {1, 2, 3, 4, 5, 0}},
        {"move back", {"--move", "5:2"}, {0, 4, 1, 2, 3, 5}},
        {"insert", {"--insert", "3", frame(5)}, {0, 1, -1, 2, 3, 4, 5}},
        {"insert after the last", {"--insert", "7", frame(5)}, {0, 1, 2, 3, 4, 5, -1}},
        {"offsets of a compressed one", {"--offsets", "3:-5,9"}, {0, 1, -2, 3, 4, 5}},
        {"a sequence, each on the records the ones before left",
         {"--delete", "1", "--insert", "1", frame(5), "--move", "1:6", "--offsets", "2:-5,9", "--delete", "6"},
         {1, -2, 3, 4, 5}},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same bytes. The backup of the last case has to go as well,
        // because an existing one is kept and the check below would then say nothing about this
        // run. fs::remove does not mind a missing file, as in the first case.
        dir.write("E.CIF", original);
        fs::remove(dir.path("E.CIF.bak"));
        std::vector<std::string> args = {"edit", "E.CIF"};
        args.insert(args.end(), c.edits.begin(), c.edits.end());
        args.insert(args.end(), {"--palette", "game/MAP.PAL"});
        const run_result r = fenpix(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.read("E.CIF.bak"), original);
        const records_seen now = records_of(dir.read("E.CIF"));
        // Asserted first, because the loop indexes both lists by the same i.
        ASSERT_EQ(now.records.size(), c.from.size());
        for (size_t i = 0; i < c.from.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i + 1));
            // Old and moved records are compared as stored bytes. An inserted one, -1, has no old
            // bytes to match and is checked further down by its pixels and offsets.
            if (c.from[i] >= 0) {
                EXPECT_EQ(now.records[i], old.records[static_cast<size_t>(c.from[i])]);
            } else if (c.from[i] == -2) {
                EXPECT_EQ(now.records[i], moved_offsets);
            }
        }
        // The bytes behind the last record are carried over unchanged, whatever was done to the
        // records.
        EXPECT_EQ(now.after, old.after);
        // A picture inserted is the frame's pixels at the frame's offsets.
        const std::vector<picture_seen> pictures = exported(dir, "E.CIF");
        ASSERT_EQ(pictures.size(), c.from.size());
        for (size_t i = 0; i < c.from.size(); ++i) {
            if (c.from[i] == -1) {
                EXPECT_TRUE(pictures[i] == png_at(dir, frame(5)));
            }
        }
    }
}

TEST(FenpixEdit, RefusalsWriteNothing)
{
    temp_dir dir;
    make_frames(dir);
    dir.write("wide.png", grey_png(341, 2));
    // 100 records of one pixel, and one whose pixels run past the end of the file.
    std::vector<uint8_t> hundred;
    // Each record is 13 bytes: 12 of header, with offsets 0,0 and size 1 x 1, and then one pixel
    // byte. The pixel is the record's number, so no two are alike.
    for (int i = 0; i < 100; ++i)
        hundred.insert(hundred.end(), {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, static_cast<uint8_t>(i)});
    dir.write("FULL.CIF", hundred);
    // Taking 100 bytes off the end leaves the last record, picture 6, without all its data. The
    // edit asked for concerns picture 1 and is refused all the same.
    std::vector<uint8_t> cut = dir.read("game/SAMPLE.CIF");
    cut.resize(cut.size() - 100);
    dir.write("CUT.CIF", cut);
    dir.write_text("NOTHING.CIF", "");
    struct refusal {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Two cases start with an edit that would succeed: after --delete 1 five pictures are left, so
    // --move 6:1 is out of range, and wide.png is too wide to insert. The earlier edit must not
    // reach the file either. FULL.CIF has 100 pictures, so one more would push the last past what
    // is read.
    const refusal cases[] = {
        {"no such picture", {"edit", "game/SAMPLE.CIF", "--delete", "7"}, 1, "--delete 7: there is no picture 7"},
        {"a later edit out of range, after good ones",
         {"edit", "game/SAMPLE.CIF", "--delete", "1", "--move", "6:1"},
         1,
         "after the edits before it the file holds 5 pictures"},
        {"an insert the reader would refuse",
         {"edit", "game/SAMPLE.CIF", "--delete", "1", "--insert", "1", "wide.png"},
         1,
         "--insert 1 (wide.png): a picture of an IMG or CIF file is at most 340 pixels wide"},
        {"an insert of no picture",
         {"edit", "game/SAMPLE.CIF", "--insert", "1", "game/MAP.PAL"},
         1,
         "--insert 1 (game/MAP.PAL)"},
        {"picture 101", {"edit", "FULL.CIF", "--insert", "1", frame(5)}, 1, "read only the first 100"},
        {"a file cut short", {"edit", "CUT.CIF", "--offsets", "1:0,0"}, 1, "picture 6 is cut short"},
        {"a file the reader cannot read", {"edit", "NOTHING.CIF", "--delete", "1"}, 1, "NOTHING.CIF: "},
        {"every picture deleted", {"edit", "game/SAMPLE.IMG", "--delete", "1"}, 1, "the edits leave no picture"},
        {"two pictures in an IMG",
         {"edit", "game/SAMPLE.IMG", "--insert", "2", frame(5)},
         1,
         "an IMG file holds one picture"},
        {"a full-screen IMG", {"edit", "game/SCREEN.IMG", "--offsets", "1:0,0"}, 1, "a headerless full-screen picture"},
        {"a texture file", {"edit", "game/TEXTURE.210", "--delete", "1"}, 1, "a texture file"},
        {"no edit", {"edit", "game/SAMPLE.CIF"}, 2, "nothing to do"},
        {"a bad move", {"edit", "game/SAMPLE.CIF", "--move", "2-3"}, 2, "--move 2-3: give N:M"},
        {"bad offsets", {"edit", "game/SAMPLE.CIF", "--offsets", "2:1"}, 2, "--offsets 2:1: give N:X,Y"},
    };
    // Names and contents are recorded after all the inputs are made. The command runs many times
    // over, and each run must leave the folder exactly like this.
    const std::vector<std::string> names = everything_in(dir);
    std::vector<std::vector<uint8_t>> bytes;
    // A folder gets an empty entry, so that bytes[i] goes with names[i] throughout.
    for (const std::string& n : names)
        bytes.push_back(fs::is_regular_file(dir.path(n)) ? dir.read(n) : std::vector<uint8_t>{});
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--palette", "game/MAP.PAL"});
        const run_result r = fenpix(dir, args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(has(r.err, c.says)) << r.err;
        // Nothing on stdout, so the edits that came before the bad one are not reported as done.
        EXPECT_TRUE(r.out.empty()) << r.out;
        // Must hold before the loop: it pairs names and bytes by position.
        ASSERT_EQ(everything_in(dir), names);
        for (size_t i = 0; i < names.size(); ++i) {
            if (fs::is_regular_file(dir.path(names[i]))) {
                EXPECT_EQ(dir.read(names[i]), bytes[i]) << names[i];
            }
        }
    }
}

TEST(FenpixEdit, AFileGoingOnPastPictureOneHundredKeepsItsLaterRecords)
{
    temp_dir dir;
    make_frames(dir);
    // 103 records of one pixel: the reader reads 100.
    std::vector<uint8_t> many;
    // The 13-byte records of one pixel again, numbered 0 to 102, so a lost or misplaced record
    // shows in the bytes.
    for (int i = 0; i < 103; ++i)
        many.insert(many.end(), {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, static_cast<uint8_t>(i)});
    dir.write("MANY.CIF", many);
    // The second --delete 1 falls on what was picture 2, since the first has already moved
    // everything up.
    const run_result r = fenpix(dir, {"edit", "MANY.CIF", "--delete", "1", "--delete", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Two records of 13 bytes are gone from the front, 26 in all. The 101 left include the three
    // that lay beyond the reader's reach at the start.
    std::vector<uint8_t> expected(many.begin() + 26, many.end());
    EXPECT_EQ(dir.read("MANY.CIF"), expected);
    // The reader now reads 100 and one follows: a move keeps it after them, an
    // insert would push picture 100 out of reach.
    const std::vector<uint8_t> moved = [&] {
        // Built by hand from 13-byte records: 13 to 1300 are pictures 2 to 100, then comes the old
        // picture 1, now the 100th, and last the record from byte 1300 on, which the reader does
        // not count and which must stay behind.
        std::vector<uint8_t> m(expected.begin() + 13, expected.begin() + 1300);
        m.insert(m.end(), expected.begin(), expected.begin() + 13);
        m.insert(m.end(), expected.begin() + 1300, expected.end());
        return m;
    }();
    ASSERT_EQ(fenpix(dir, {"edit", "MANY.CIF", "--move", "1:100"}).status, 0);
    EXPECT_EQ(dir.read("MANY.CIF"), moved);
    const run_result full = fenpix(dir, {"edit", "MANY.CIF", "--insert", "1", frame(5), "--palette", "game/MAP.PAL"});
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(has(full.err, "read only the first 100")) << full.err;
    // The refused insert leaves the file as the move made it.
    EXPECT_EQ(dir.read("MANY.CIF"), moved);
}

TEST(FenpixEdit, AnImgKeepsItsOneRecordButForWhatTheEditsName)
{
    temp_dir dir;
    make_frames(dir);
    const std::vector<uint8_t> before = dir.read("game/SAMPLE.IMG");
    // --quiet must silence the report on stdout, not the edit.
    const run_result r = fenpix(dir, {"edit", "game/SAMPLE.IMG", "--offsets", "1:-7,300", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    const std::vector<uint8_t> after = dir.read("game/SAMPLE.IMG");
    // Asserted before std::equal, which would read past the end of before if the new file were
    // longer.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(after.begin() + 4, after.end(), before.begin() + 4));
    // -7 is 0xFFF9, stored F9 FF; 300 is 0x012C, stored 2C 01. With the comparison above, these
    // four bytes are all that changed.
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 4), (std::vector<uint8_t>{0xF9, 0xFF, 0x2C, 0x01}));
    EXPECT_EQ(dir.read("game/SAMPLE.IMG.bak"), before);
    // Its picture replaced by one of another size: an IMG file's record is raw.
    const run_result replaced =
        fenpix(dir, {"edit", "game/SAMPLE.IMG", "--delete", "1", "--insert", "1", frame(5), "--compress", "always"});
    // Between the delete and the insert the file holds no picture, and that is allowed: the rule
    // of one picture in an IMG is applied to what the edits leave at the end.
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    const std::vector<picture_seen> now = exported(dir, "game/SAMPLE.IMG");
    ASSERT_EQ(now.size(), 1u);
    EXPECT_TRUE(now[0] == png_at(dir, frame(5)));
    // 12 bytes of header and 40 * 48 = 1920 pixel bytes make 1932, so --compress always has no
    // effect on an IMG.
    EXPECT_EQ(dir.read("game/SAMPLE.IMG").size(), 12u + 40 * 48);
}

TEST(FenpixPack, AnEditorsPageOffsetIsThePicturesOwn)
{
    // command -v gives a status other than 0 when the shell finds no such program. The test is
    // then skipped, not failed, because it needs the tool to make its input.
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed: its page offsets are not tried";
    temp_dir dir;
    make_frames(dir);
    // ImageMagick drops grAb and keeps the page offset (oFFs, caNv); it wins over --offsets.
    const std::string png = dir.path(frame(4));
    // Overwrites the frame in place with the page offset 7,9. The quotes keep a path with spaces
    // in one piece for the shell.
    ASSERT_EQ(std::system(("convert '" + png + "' -repage +7+9 '" + png + "'").c_str()), 0);
    // 1,1 differs from 7,9 in both numbers, so the result shows which source was used for x and
    // for y.
    const run_result r =
        fenpix(dir, {"pack", frame(4), "-o", "PAGE.CIF", "--offsets", "1,1", "--palette", "game/MAP.PAL"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "160 x 100 at 7,9")) << r.out;
    // Read back from the file as well, since the line printed by pack shows only what it reported.
    const std::vector<picture_seen> packed = exported(dir, "PAGE.CIF");
    ASSERT_EQ(packed.size(), 1u);
    EXPECT_EQ(packed[0].offsets.x, 7);
    EXPECT_EQ(packed[0].offsets.y, 9);
}
