// fenpix.json as anyone may have made it: numbers that would wrap or round, bytes
// that are not hex, links, FIFOs, devices and sizes past the cap are refused with
// a reason, and the largest manifest an export writes still fits.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "fenpix/manifest.h"
#include "fenpix/output_files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A manifest of one file with one picture whose field `field` is `value` (JSON text).
std::string with_picture_field(const std::string& field, const std::string& value)
{
    // The field to change must be one of those in this text, as its key is looked up without a
    // check.
    std::string picture = "{\"output\": \"A.IMG-01.png\", \"picture\": 1, \"width\": 4, \"height\": 4, "
                          "\"x_offset\": 0, \"y_offset\": 0, \"scale\": 1, \"checksum\": \"crc32:00000000\"}";
    const std::string key = "\"" + field + "\": ";
    const size_t at = picture.find(key) + key.size();
    // The old value ends at the next comma or closing brace; the brace serves the last member,
    // checksum. With "width" and "0", the 4 after the key becomes 0 and the rest stays.
    picture.replace(at, picture.find_first_of(",}", at) - at, value);
    // The palette is 1,536 hex digits, two for each of its 768 bytes.
    return "{\"fenpix_manifest\": 2, \"files\": [{\"source\": \"/g/A.IMG\", \"source_relative\": \"../g/A.IMG\", "
           "\"kind\": \"IMG\", \"palette_from\": \"file\", \"palette\": \"" +
           std::string(1536, '0') + "\", \"pictures\": [" + picture + "]}]}";
}

// A manifest entry with long paths and wide numbers, so that the size measured on it stands for a
// large real export and not for a small sample.
manifest_file one_file(size_t pictures)
{
    // Paths as long as a game folder deep in a home folder has them.
    const std::string folder = "/home/someone/games/the-game-1.0/data/pictures/monsters/large/";
    manifest_file f;
    f.source = folder + "MONSTER1.CIF";
    f.source_relative = "../../games/the-game-1.0/data/pictures/monsters/large/MONSTER1.CIF";
    f.kind = "CIF";
    f.palette_from = folder + "MAP.PAL";
    // The numbers in the names start at 10, so with up to 90 pictures each name has two digits and
    // each record about the same length. The offsets are the longest a signed 16-bit field can
    // hold.
    for (size_t i = 0; i < pictures; ++i)
        f.pictures.push_back({"data/pictures/monsters/large/MONSTER1.CIF-" + std::to_string(10 + i) + ".png",
                              static_cast<int>(i + 1), 320, 200, -32768, 32767, 16, "crc32:ffffffff", "crc32:00000000"});
    return f;
}

}  // namespace

TEST(ManifestReading, NumbersOutOfTheirRangeOrNotWholeAreRefused)
{
    struct number_case {
        const char* field;
        const char* value;
        bool taken;
    };
    // Some values are chosen for what a careless conversion makes of them: 4294967297 is 2^32 + 1
    // and would wrap to 1 in 32 bits, and 18446744073709551615 would become -1 as a signed 64-bit
    // number. 1.0 is refused although it is whole, because the text must be an integer. Zero is
    // fine for a width but not for a picture number or a scale.
    const number_case cases[] = {
        {"picture", "1", true},
        {"picture", "65535", true},
        {"picture", "4294967297", false},
        {"picture", "1.5", false},
        {"picture", "-1", false},
        {"picture", "0", false},
        {"picture", "1.0", false},
        {"picture", "\"1\"", false},
        {"picture", "true", false},
        {"picture", "18446744073709551615", false},
        {"picture", "-9223372036854775808", false},
        {"width", "0", true},
        {"width", "65536", false},
        {"height", "-4", false},
        {"x_offset", "-32768", true},
        {"x_offset", "-32769", false},
        {"y_offset", "32768", false},
        {"scale", "16", true},
        {"scale", "0", false},
        {"scale", "17", false},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        std::vector<manifest_file> back;
        const std::string why = manifest_from_text(with_picture_field(c.field, c.value), back);
        if (c.taken) {
            EXPECT_EQ(why, "");
            ASSERT_EQ(back.size(), 1u);
        } else {
            // The reason must name the field in quotes, so that a refusal for some other cause
            // does not pass as the right one.
            EXPECT_NE(why.find(std::string("\"") + c.field + "\""), std::string::npos) << why;
            EXPECT_TRUE(back.empty());
        }
    }
}

TEST(ManifestReading, HexIsTwoDigitsAByteAndNothingElse)
{
    const std::string good = with_picture_field("picture", "1");
    std::vector<manifest_file> back;
    ASSERT_EQ(manifest_from_text(good, back), "");
    // Pairs that a lenient number parser such as strtol would take, with a sign, a leading blank
    // or a 0x prefix, and one with a letter past f.
    for (const char* bad : {"+1", " f", "-1", "0x", "g0"}) {
        SCOPED_TRACE(bad);
        std::string text = good;
        // The 12 is the length of the key with its colon, blank and opening quote, so the first
        // two digits of the palette are replaced and its length stays the same.
        text.replace(text.find("\"palette\": \"") + 12, 2, bad);
        EXPECT_NE(manifest_from_text(text, back), "");
        EXPECT_TRUE(back.empty());
    }
    std::string odd = good;
    // An output name can also be given as an object of hex bytes. Here the three digits make one
    // byte, 41, and half of another. The 14 covers the name with its two quotes.
    odd.replace(odd.find("\"A.IMG-01.png\""), 14, "{\"bytes\": \"414\"}");
    EXPECT_NE(manifest_from_text(odd, back), "");
}

TEST(ManifestReading, TheVersionAndTheListMayComeInAnyOrder)
{
    std::string text = with_picture_field("picture", "2");
    // The version last, an unknown member first.
    text.replace(0, std::string("{\"fenpix_manifest\": 2, ").size(), "{\"later\": {\"files\": [{}]}, ");
    // Inserted just before the closing brace of the whole text. The unknown member at the front
    // has a "files" list of its own, which must be skipped and not taken for the real one.
    text.insert(text.size() - 1, ", \"fenpix_manifest\": 2");
    std::vector<manifest_file> back;
    ASSERT_EQ(manifest_from_text(text, back), "");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].pictures.at(0).picture, 2);
    // In turn: no object at the top, no list, a list that is an object, a version that is not an
    // integer, and a version other than 2.
    for (const char* not_one :
         {"[]", "{\"fenpix_manifest\": 2}", "{\"fenpix_manifest\": 2, \"files\": {}}",
          "{\"fenpix_manifest\": 2.0, \"files\": []}", "{\"fenpix_manifest\": 3, \"files\": []}"}) {
        SCOPED_TRACE(not_one);
        EXPECT_NE(manifest_from_text(not_one, back), "");
    }
}

// The cap holds the manifest export writes for 100,000 files of 16 pictures each,
// measured on the text it writes.
TEST(ManifestReading, TheCapHoldsAnExportOfAHundredThousandFiles)
{
    const size_t one = manifest_to_text({one_file(1)}).size();
    const size_t sixteen = manifest_to_text({one_file(16)}).size();
    // The difference between two files and one is the cost of a further file with its separator,
    // without the text around the list, which is written just once.
    const size_t per_file = manifest_to_text({one_file(16), one_file(16)}).size() - sixteen;
    // Adding the size of a whole one-file manifest covers the surrounding text with room to spare.
    // The size for a single picture only helps to read a failure.
    EXPECT_LT(100000 * per_file + sixteen, most_manifest_bytes) << one << " " << per_file;

    // Reading one costs about its size, not a tree of JSON objects: 2,000 files
    // read back, every one of them.
    const std::vector<manifest_file> many(2000, one_file(16));
    std::vector<manifest_file> back;
    ASSERT_EQ(manifest_from_text(manifest_to_text(many), back), "");
    ASSERT_EQ(back.size(), many.size());
    // The last picture of the last file is compared because it is the one lost if reading stops
    // early.
    EXPECT_EQ(back.back().pictures.back().output, many.back().pictures.back().output);
}

TEST(ManifestReading, OnlyARegularFileNoLinkNoLargerThanTheCapIsRead)
{
    temp_dir dir;
    std::vector<manifest_file> files{one_file(1)};
    const std::string text = manifest_to_text(files);
    dir.write_text("real/fenpix.json", text);
    std::vector<manifest_file> back;
    // The good file is read first through its own folder, so that the later refusal of a link to
    // it can only be due to the link.
    ASSERT_EQ(load_manifest(dir.path("real"), back), "");
    ASSERT_EQ(back.size(), 1u);

    struct bad_case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* said;
    };
    // The FIFO has no writer, so a plain blocking open for reading would wait forever, and
    // /dev/zero has no end. Both must be recognised before any reading starts.
    const bad_case cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "a link"},
        {"a link to a good manifest",
         [&](const std::string& p) { fs::create_symlink(dir.path("real/fenpix.json"), p); }, "a link"},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, "not a regular file"},
        {"a sparse file past the cap",
         [](const std::string& p) {
             const int fd = open(p.c_str(), O_WRONLY | O_CREAT, 0600);
             ASSERT_GE(fd, 0);
             // Extending the file this way writes no data, so a file one byte past the cap takes
             // hardly any room on disk.
             ASSERT_EQ(ftruncate(fd, static_cast<off_t>(most_manifest_bytes + 1)), 0);
             close(fd);
         },
         "larger than any manifest"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The description doubles as the folder name. The one with /dev/zero in it has slashes and
        // so becomes several nested folders, which is why the whole path is created.
        const std::string folder = dir.path(std::string("bad/") + c.what);
        fs::create_directories(folder);
        c.make(folder + "/fenpix.json");
        const auto start = std::chrono::steady_clock::now();
        // Filled beforehand, so that the check for an empty list shows that a refusal clears what
        // the caller passed in.
        back = files;
        const std::string why = load_manifest(folder, back);
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
        EXPECT_TRUE(back.empty());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "refused at once";
    }
}
