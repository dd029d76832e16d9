// The guards of fenpix import that stand between an edit and the user's game
// file: each one, tripped, leaves the file byte for byte as it was and says why.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <sys/file.h>
#include <unistd.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include "fenpix_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// VGA values, no two entries alike.
std::vector<uint8_t> palette()
{
    std::vector<uint8_t> pal(768);
    for (size_t i = 0; i < 256; ++i) {
        pal[i * 3] = static_cast<uint8_t>(i % 64);
        pal[i * 3 + 1] = static_cast<uint8_t>(i / 4);
        pal[i * 3 + 2] = static_cast<uint8_t>((i * 3) % 64);
    }
    return pal;
}

// A 4 x 4 PNG whose pixel k is the colour of index indices[k] of `pal`.
void write_png(const temp_dir& dir, const std::string& name, const std::vector<uint8_t>& indices,
               const std::vector<uint8_t>& pal = palette())
{
    std::vector<uint8_t> rgb;
    for (uint8_t i : indices)
        for (size_t k = 0; k < 3; ++k)
            rgb.push_back(static_cast<uint8_t>(pal[i * 3u + k] << 2));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 4;
    image.format = PNG_FORMAT_RGB;
    ASSERT_NE(png_image_write_to_file(&image, dir.path(name).c_str(), 0, rgb.data(), 0, nullptr), 0);
}

std::vector<uint8_t> pixels_of(unsigned first)
{
    std::vector<uint8_t> p(16);
    for (unsigned i = 0; i < 16; ++i)
        p[i] = static_cast<uint8_t>(first + i * 7);
    return p;
}

// game/G.CIF of two 4 x 4 pictures, made by fenpix itself.
void make_cif(const temp_dir& dir)
{
    dir.write("game/MAP.PAL", palette());
    write_png(dir, "a.png", pixels_of(10));
    write_png(dir, "b.png", pixels_of(100));
    ASSERT_EQ(fenpix(dir, {"import", "a.png", "game/G.CIF", "--no-backup"}).status, 0);
    ASSERT_EQ(fenpix(dir, {"import", "b.png", "game/G.CIF", "--append", "--no-backup"}).status, 0);
}

// The pixels of the last record of a file of uncompressed 4 x 4 records.
std::vector<uint8_t> last_pixels(const std::vector<uint8_t>& file)
{
    if (file.size() < 16)
        return {};
    return {file.end() - 16, file.end()};
}

}  // namespace

TEST(FenpixImportGuards, APictureChangedInTheGameFileSinceTheExportIsNotOverwritten)
{
    temp_dir dir;
    make_cif(dir);
    ASSERT_EQ(fenpix(dir, {"export", "game/G.CIF", "-o", "out"}).status, 0);
    const nlohmann::json manifest = nlohmann::json::parse(dir.read_text("out/fenpix.json"));
    std::string second;
    for (const auto& f : manifest.at("files"))
        for (const auto& p : f.at("pictures"))
            if (p.at("picture").get<int>() == 2)
                second = p.at("output").get<std::string>();
    ASSERT_FALSE(second.empty()) << manifest.dump();
    // Someone else's change to picture 2, then the user's edit of its export.
    write_png(dir, "c.png", pixels_of(200));
    ASSERT_EQ(fenpix(dir, {"import", "c.png", "game/G.CIF", "--at", "2", "--no-backup"}).status, 0);
    const std::vector<uint8_t> before = dir.read("game/G.CIF");
    write_png(dir, "out/" + second, pixels_of(3));

    const run_result r = fenpix(dir, {"import", "out", "--no-backup"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("picture 2: changed in the game file since it was exported"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("game/G.CIF"), before);
}

TEST(FenpixImportGuards, AFileLockedByAnotherRunIsLeftAsItWas)
{
    temp_dir dir;
    make_cif(dir);
    const std::vector<uint8_t> before = dir.read("game/G.CIF");
    write_png(dir, "c.png", pixels_of(50));
    {
        // The lock another run would hold while it writes the file.
        const int fd = open(dir.path("game/G.CIF").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        const run_result r = fenpix(dir, {"import", "c.png", "game/G.CIF", "--at", "1", "--no-backup"});
        close(fd);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("game/G.CIF: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; left as it was"), std::string::npos) << r.err;
        EXPECT_EQ(dir.read("game/G.CIF"), before);
    }
    // Free again, the same import goes through.
    EXPECT_EQ(fenpix(dir, {"import", "c.png", "game/G.CIF", "--at", "1", "--no-backup"}).status, 0);
    EXPECT_NE(dir.read("game/G.CIF"), before);
}

TEST(FenpixImportGuards, AFileThatWouldNotReadBackIsLeftAsItWas)
{
    temp_dir dir;
    // One compressed record whose codes run on past the end of the file: a picture
    // added after it would be read as more of its codes.
    std::vector<uint8_t> cut = {0, 0, 0, 0, 8, 0, 1, 0, 0, 0, 0, 1};
    cut.resize(12 + 64, 0);
    for (int b : {0xA1, 0xA2, 0xA1, 0xA3, 0xC0, 0x00, 0xFF})
        cut.push_back(static_cast<uint8_t>(b));
    dir.write("game/CUT.CIF", cut);
    dir.write("game/MAP.PAL", palette());
    write_png(dir, "a.png", pixels_of(1));
    const run_result r = fenpix(dir, {"import", "a.png", "game/CUT.CIF", "--append", "--no-backup"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("game/CUT.CIF: the rewritten file would not read back as written; left as it was"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir.read("game/CUT.CIF"), cut);
}

TEST(FenpixImportGuards, APaletteFileOf776BytesHasAnEightByteHeaderFirst)
{
    temp_dir dir;
    make_cif(dir);
    // The game palette behind 8 bytes of header; read from the file's start, every
    // colour would be another one.
    std::vector<uint8_t> with_header = {'P', 'A', 'L', 0xFF, 0x30, 0x10, 0x20, 0x3F};
    const std::vector<uint8_t> pal = palette();
    with_header.insert(with_header.end(), pal.begin(), pal.end());
    ASSERT_EQ(with_header.size(), 776u);
    dir.write("game/OTHER.PAL", with_header);
    dir.write("game/MAP.PAL", std::vector<uint8_t>(768, 0));
    write_png(dir, "c.png", pixels_of(77));
    const run_result r = fenpix(
        dir, {"import", "c.png", "game/G.CIF", "--append", "--no-backup", "--palette", dir.path("game/OTHER.PAL")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("0 colours without an exact match"), std::string::npos) << r.out;
    EXPECT_EQ(last_pixels(dir.read("game/G.CIF")), pixels_of(77));
}
