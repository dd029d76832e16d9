// PNG in and out: our indexed pictures come back as they went, and every kind of
// PNG a paint program writes reads as its colours.
#include <gtest/gtest.h>
#include <png.h>
#include <algorithm>
#include <vector>
#include "pictures/png_codec.h"

namespace {

// Entry i is (i, 255 - i, 7), so no two entries are alike and a shifted or reordered palette
// cannot compare equal.
std::vector<rgb8> ramp()
{
    std::vector<rgb8> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7};
    return colours;
}

// Writes a PNG with libpng's simplified API, independently of our encoder. The first call has no
// buffer and only sets the size needed; the second fills the buffer and sets the size really
// written, to which the vector is then cut.
std::vector<uint8_t> simple_png(uint32_t format, int width, int height, const std::vector<uint8_t>& pixels)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    png_alloc_size_t size = 0;
    EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr), 0);
    std::vector<uint8_t> out(size);
    EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr), 0);
    out.resize(size);
    return out;
}

}  // namespace

TEST(PngCodec, IndexedPicturesAndOffsetsComeBack)
{
    const std::vector<rgb8> colours = ramp();
    std::vector<uint8_t> pixels(13 * 5);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 3);
    // The first offsets include a negative value and one too large for 16 bits, so a narrow or
    // unsigned field would fail. The second set is absent, and must be reported as absent.
    for (const png_offsets offsets : {png_offsets{true, -7, 70000}, png_offsets{}}) {
        const std::vector<uint8_t> png =
            encode_indexed_png(13, 5, pixels, std::span<const rgb8, 256>(colours.data(), 256), offsets);
        decoded_png back;
        ASSERT_EQ(decode_png(png, back, 1000), "");
        EXPECT_TRUE(back.indexed);
        EXPECT_EQ(back.width, 13u);
        EXPECT_EQ(back.indices, pixels);
        EXPECT_EQ(back.palette, colours);
        EXPECT_EQ(back.offsets.present, offsets.present);
        EXPECT_EQ(back.offsets.x, offsets.x);
        EXPECT_EQ(back.offsets.y, offsets.y);
        // The picture has 13 x 5 = 65 pixels, so a limit of 64 is short by just one.
        EXPECT_NE(decode_png(png, back, 64), "") << "more pixels than allowed";
    }
}

TEST(PngCodec, OffsetsComeFromOffsWhenAnEditorDroppedGrab)
{
    const std::vector<rgb8> colours = ramp();
    const std::vector<uint8_t> pixels(4 * 2, 9);
    std::vector<uint8_t> png =
        encode_indexed_png(4, 2, pixels, std::span<const rgb8, 256>(colours.data(), 256), {true, -3, 41});
    const std::vector<uint8_t> grab = {'g', 'r', 'A', 'b'};
    const auto at = std::search(png.begin(), png.end(), grab.begin(), grab.end());
    ASSERT_NE(at, png.end());
    // The search finds the chunk's name, which has the 4-byte length before it. Removing the bytes
    // from at - 4 to at + 16 takes out the whole 20-byte chunk and leaves its neighbours intact,
    // so the offsets can only come from oFFs.
    png.erase(at - 4, at + 4 + 8 + 4);  // length, name, x and y, CRC
    decoded_png back;
    ASSERT_EQ(decode_png(png, back, 1000), "");
    EXPECT_TRUE(back.offsets.present);
    EXPECT_EQ(back.offsets.x, -3);
    EXPECT_EQ(back.offsets.y, 41);
}

TEST(PngCodec, GreyTruecolourAndAlphaReadAsColours)
{
    struct kind {
        uint32_t format;
        std::vector<uint8_t> pixel;  // one pixel in the format
        rgb8 colour;
        uint8_t alpha;
    };
    const std::vector<kind> kinds = {
        {PNG_FORMAT_GRAY, {90}, {90, 90, 90}, 255},
        {PNG_FORMAT_GA, {90, 0}, {90, 90, 90}, 0},
        {PNG_FORMAT_RGB, {1, 2, 3}, {1, 2, 3}, 255},
        {PNG_FORMAT_RGBA, {1, 2, 3, 128}, {1, 2, 3}, 128},
    };
    for (const kind& k : kinds) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 6; ++i)
            pixels.insert(pixels.end(), k.pixel.begin(), k.pixel.end());
        decoded_png png;
        ASSERT_EQ(decode_png(simple_png(k.format, 3, 2, pixels), png, 100), "") << k.format;
        EXPECT_FALSE(png.indexed);
        for (size_t i = 0; i < 6; ++i) {
            // No case expects an alpha of 1, so the check fails if png_pixel leaves the value
            // unset. Formats without alpha must give 255.
            uint8_t alpha = 1;
            EXPECT_EQ(png_pixel(png, i, alpha), k.colour);
            EXPECT_EQ(alpha, k.alpha);
        }
    }
}

TEST(PngCodec, BrokenFilesAreRefused)
{
    const std::vector<rgb8> colours = ramp();
    const std::vector<uint8_t> good =
        encode_indexed_png(4, 4, std::vector<uint8_t>(16, 1), std::span<const rgb8, 256>(colours.data(), 256), {});
    decoded_png png;
    EXPECT_EQ(decode_png(std::vector<uint8_t>{1, 2, 3}, png, 100), "not a PNG file");
    // The cuts leave only the 8-byte signature, then the signature and IHDR (33 bytes) with 7
    // bytes of the next chunk, and last a file without its 12-byte IEND and the 8 bytes before it.
    for (size_t cut : {size_t{8}, size_t{40}, good.size() - 20}) {
        const std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
        EXPECT_NE(decode_png(part, png, 100), "") << cut;
    }
    std::vector<uint8_t> damaged = good;
    damaged[damaged.size() - 30] ^= 0xFF;  // inside IDAT: the checksum no longer holds
    EXPECT_NE(decode_png(damaged, png, 100), "");
}

TEST(PngCodec, AChunkLongerThanTheFileIsRefusedBeforeLibpngSeesIt)
{
    // A text chunk that claims 1.7 GB in a file of a few hundred bytes: libpng
    // would allocate the claim before reading it.
    const std::vector<rgb8> colours = ramp();
    std::vector<uint8_t> png =
        encode_indexed_png(4, 4, std::vector<uint8_t>(16, 1), std::span<const rgb8, 256>(colours.data(), 256), {});
    // The first four bytes are the length, highest byte first: 0x6A000025 is 1,778,384,933 bytes.
    // Only the name and the start of the text follow, with no checksum.
    const std::vector<uint8_t> text = {0x6A, 0x00, 0x00, 0x25, 't', 'E', 'X', 't', 'd', 'a', 't', 'e'};
    // The signature takes 8 bytes and IHDR 25 (length 4, name 4, data 13, CRC 4), so the next
    // chunk starts at offset 33.
    png.insert(png.begin() + 33, text.begin(), text.end());  // after IHDR
    decoded_png out;
    EXPECT_NE(decode_png(png, out, 100).find("ends inside a chunk"), std::string::npos);
}
