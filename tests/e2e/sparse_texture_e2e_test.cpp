// A texture file padded with holes, changed by the real programs: fenview's
// conversion and fenpix's import give the expected bytes, and neither the new
// file nor its backup fills the holes in.
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <vector>
#include "fenpix_fixtures.h"
#include "flows_fixtures.h"
#include "support/run_program.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"

namespace {

constexpr uint64_t MiB = uint64_t{1} << 20;
// The record, its pixels and the trailing data, with the blocks around them.
constexpr uint64_t most_disk_bytes = 256 * 1024;

TEST(SparseTexture, FenviewConvertsAPictureAndTheFileAndItsBackupStaySparse)
{
    temp_dir dir;
    // Without holes the disk use would be the full 64 MiB and the limits below could not be met,
    // so the test is skipped rather than failed.
    if (!holes_kept_in(dir.root()))
        GTEST_SKIP() << "the file system of the test folder keeps no holes";
    const sparse_texture file = make_sparse_texture(64 * MiB);
    write_sparse_file(dir.path("T.210"), file.size, file.pieces);
    // 64 * 64 values, the size of the picture they replace. The PCX file carries the same values,
    // so they can be compared with the texture file afterwards.
    const std::vector<uint8_t> px = flows::pixels(64 * 64, 40);
    dir.write("PIC.PCX", flows::pcx_file(64, 64, px));
    dir.write("MAP.PAL", flows::palette_bytes());

    run_options o;
    o.keys = "yy";
    const run_result r = run_fenview(dir.root(), {"T.210", "/N", "/B:PIC.PCX", "/S:2"}, o);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nBackup T.BAK successfully written."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nTexture File T.210 successfully written!\n"), std::string::npos) << r.out;

    // The command line counts pictures from 1 and with_pixels from 0, so /S:2 is picture 1 here.
    // The whole file is compared, which also shows that nothing outside those pixels moved.
    EXPECT_EQ(read_big_file(dir.path("T.210")), file.with_pixels(1, px));
    EXPECT_EQ(read_big_file(dir.path("T.BAK")), sparse_bytes(file.size, file.pieces));
    // A copy that wrote its zeros out would still pass the byte comparison above. Only the disk
    // use tells it apart: 64 MiB against a limit of 256 KiB.
    EXPECT_LE(disk_bytes(dir.path("T.210")), most_disk_bytes) << "the new file keeps the holes";
    EXPECT_LE(disk_bytes(dir.path("T.BAK")), most_disk_bytes) << "so does the backup";
}

// VGA values, no two entries alike, so every colour of the PNG is one index.
std::vector<uint8_t> distinct_palette()
{
    std::vector<uint8_t> pal(768);
    for (size_t i = 0; i < 256; ++i) {
        // Red repeats after 64 entries, but green has then grown by 16, so red and green together
        // are already unique: entry 1 is (1, 0, 3) and entry 65 is (1, 16, 3). No value goes above
        // 63, the most a VGA component holds.
        pal[i * 3] = static_cast<uint8_t>(i % 64);
        pal[i * 3 + 1] = static_cast<uint8_t>(i / 4);
        pal[i * 3 + 2] = static_cast<uint8_t>((i * 3) % 64);
    }
    return pal;
}

TEST(SparseTexture, FenpixImportsAPictureAndTheFileAndItsBackupStaySparse)
{
    temp_dir dir;
    if (!holes_kept_in(dir.root()))
        GTEST_SKIP() << "the file system of the test folder keeps no holes";
    const sparse_texture file = make_sparse_texture(64 * MiB);
    const std::vector<uint8_t> pal = distinct_palette();
    // Import has to turn the PNG's colours back into indices with this palette, so it lies beside
    // the texture before the import runs.
    dir.write("game/MAP.PAL", pal);
    write_sparse_file(dir.path("game/TEXTURE.210"), file.size, file.pieces);

    std::vector<uint8_t> indices(64 * 64);
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<uint8_t>((i * 7 + i / 64) % 256);
        // Shifting by 2 takes a 6-bit component to 8 bits, 63 to 252. The PNG holds plain RGB and
        // no indices.
        for (size_t k = 0; k < 3; ++k)
            rgb.push_back(static_cast<uint8_t>(pal[indices[i] * 3u + k] << 2));
    }
    // libpng's simplified writer wants the structure zeroed and its version set before use. A row
    // stride of 0 means tightly packed rows, and the call returns 0 on failure.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 64;
    image.height = 64;
    image.format = PNG_FORMAT_RGB;
    ASSERT_NE(png_image_write_to_file(&image, dir.path("p.png").c_str(), 0, rgb.data(), 0, nullptr), 0);

    const run_result r = fenpix(dir, {"import", "p.png", "game/TEXTURE.210", "--at", "2"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Exact indices can be expected because no two palette entries share a colour. --at 2 is
    // picture 1 when counted from 0.
    EXPECT_EQ(read_big_file(dir.path("game/TEXTURE.210")), file.with_pixels(1, indices));
    EXPECT_EQ(read_big_file(dir.path("game/TEXTURE.210.bak")), sparse_bytes(file.size, file.pieces));
    EXPECT_LE(disk_bytes(dir.path("game/TEXTURE.210")), most_disk_bytes) << "the new file keeps the holes";
    EXPECT_LE(disk_bytes(dir.path("game/TEXTURE.210.bak")), most_disk_bytes) << "so does the backup";
}

}  // namespace
