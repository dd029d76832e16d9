// The loaders and the texture writer hold a bounded part of a file, whatever its
// length, and give the same pictures as the cores over the whole file in memory.
// The heap's peak (platform/process/heap_testing.h) shows what they held on the way.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "driver/load_pictures.h"
#include "pictures/img_cif.h"
#include "pictures_test_util.h"
#include "platform/process/heap.h"
#include "platform/process/heap_testing.h"
#include "support/cif_encode.h"
#include "support/picture_array.h"
#include "support/temp_dir.h"
#include "support/texture_builder.h"
#include "driver/texture_files.h"
#include "textures/texture.h"
#include "textures/texture_writer.h"

namespace {

using namespace pictures_test;

// The most of a picture file the loader may hold besides the pictures.
constexpr size_t most_cif_window = 256 * 1024;
// The same for a texture file's loader (of a file over 256 KiB), and for the texture writer.
constexpr size_t most_texture_window = 64 * 1024;

// What the heap holds now, under a fixed limit.
struct heap_watch {
    static constexpr long limit = 1L << 30;
    heap_watch() { heap_set_limit(limit); }
    ~heap_watch() { heap_set_limit(-1); }
    heap_watch(const heap_watch&) = delete;
    heap_watch& operator=(const heap_watch&) = delete;
    static size_t held() { return static_cast<size_t>(limit - farcoreleft()); }
};

// 100 records of many sizes, stored, compressed, and compressed at two bytes a
// pixel (the most a record can take), so that the window's refills fall
// everywhere in a record.
std::vector<uint8_t> hundred_mixed_records()
{
    std::vector<uint8_t> file;
    for (unsigned i = 0; i < 100; ++i) {
        const unsigned w = 40 + (i * 37) % 200, h = 30 + (i * 53) % 150;
        const std::vector<uint8_t> pixels = seeded_runs(size_t{w} * h, i + 1, i % 7 + 1);
        std::vector<uint8_t> codes;
        if (i % 3 == 1) {
            codes = cif_encode(pixels);
        } else if (i % 3 == 2) {
            for (const uint8_t v : pixels)
                codes.insert(codes.end(), {0xA2, v});
        }
        file = concat(file, i % 3 == 0 ? plain_record(static_cast<int>(i), -static_cast<int>(i), w, h, pixels)
                                       : img_record(static_cast<int>(i), 1, w, h, w * h + 1,
                                                    concat(filled(64, 0xEE), codes)));
    }
    return file;
}

void expect_same_pictures(const picture_array& a, const picture_array& b)
{
    ASSERT_EQ(a.count, b.count);
    for (int i = 0; i < a.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.pic[i].x_offset, b.pic[i].x_offset);
        EXPECT_EQ(a.pic[i].y_offset, b.pic[i].y_offset);
        EXPECT_EQ(a.pic[i].width, b.pic[i].width);
        EXPECT_EQ(a.pic[i].height, b.pic[i].height);
        EXPECT_EQ(a.pic[i].rle, b.pic[i].rle);
        EXPECT_EQ(a.pixels(i), b.pixels(i));
    }
}

TEST(BoundedLoad, ACifFileIsReadInPiecesIntoTheSamePictures)
{
    const std::vector<uint8_t> bytes = hundred_mixed_records();
    ASSERT_GT(bytes.size(), 4 * most_cif_window);
    temp_dir dir;
    dir.write("MIXED.CIF", bytes);
    picture_array whole;
    whole.count = decode_fenpic(bytes, {true, img_form::records}, program_heap(), whole.pic, nullptr).count;
    ASSERT_EQ(whole.count, 100);

    heap_watch heap;
    picture_array loaded;
    const size_t before = heap_watch::held();
    heap_reset_peak();
    ASSERT_EQ(load_fenpic(dir.path("MIXED.CIF").c_str(), loaded.pic, &loaded.count, nullptr, true, false), TRUE);
    const size_t pictures = heap_watch::held() - before;
    EXPECT_LE(heap_peak_bytes() - before, pictures + most_cif_window);
    expect_same_pictures(loaded, whole);
}

TEST(BoundedLoad, ACifFileWithTooLittleRoomForItsWindowStillLoadsWhole)
{
    const std::vector<uint8_t> bytes = hundred_mixed_records();
    temp_dir dir;
    dir.write("MIXED.CIF", bytes);
    picture_array whole;
    whole.count = decode_fenpic(bytes, {true, img_form::records}, program_heap(), whole.pic, nullptr).count;
    ASSERT_EQ(whole.count, 100);
    size_t pictures = 0;
    {
        heap_watch heap;
        picture_array loaded;
        const size_t before = heap_watch::held();
        ASSERT_EQ(load_fenpic(dir.path("MIXED.CIF").c_str(), loaded.pic, &loaded.count, nullptr, true, false), TRUE);
        pictures = heap_watch::held() - before;
    }
    // Room for the window at first, not beside the last pictures: it is given up
    // half way and the rest is read from the file.
    const size_t before = heap_watch::held();
    heap_set_limit(static_cast<long>(before + pictures + 1000));
    picture_array loaded;
    const boolean ok = load_fenpic(dir.path("MIXED.CIF").c_str(), loaded.pic, &loaded.count, nullptr, true, true);
    heap_set_limit(-1);
    ASSERT_EQ(ok, TRUE);
    expect_same_pictures(loaded, whole);
}

// A texture file of a group of four 64 x 64 pictures and twelve 320 x 200 pictures
// alone, with a trailing block of `trailing` bytes.
texture_builder large_texture(size_t trailing)
{
    texture_builder t;
    constexpr uint32_t table_end = 26 + 16 * 20;
    uint32_t at = table_end;
    for (int p = 0; p < 4; ++p, at += 28)
        t.entry(at).picture(at, 16, 256, static_cast<int16_t>(p));
    t.pixels_at(at, 4 * 4096, 1);
    at += 4 * 4096 + 1000;
    for (int p = 0; p < 12; ++p, at += 28 + 64000) {
        t.entry(at).picture(at, 80, 200, static_cast<int16_t>(4 + p));
        t.pixels_at(at + 28, 64000, static_cast<unsigned>(p + 2));
    }
    t.append(texture_pattern(trailing, 99));
    return t;
}

// A texture record, released however the test ends.
struct texture_record {
    TEXTURE_TYPE texture;
    int16_t count = 0;
    texture_record() { texture.init(); }
    ~texture_record() { texture.destroy(); }
    texture_record(const texture_record&) = delete;
    texture_record& operator=(const texture_record&) = delete;
};

void expect_same_textures(const texture_record& a, const texture_record& b)
{
    ASSERT_EQ(a.count, b.count);
    for (int i = 0; i < a.count; ++i) {
        SCOPED_TRACE(i);
        const TEXTURE_PIC& p = *a.texture.pics[i];
        const TEXTURE_PIC& q = *b.texture.pics[i];
        EXPECT_EQ(p.x_offset, q.x_offset);
        EXPECT_EQ(p.width, q.width);
        EXPECT_EQ(p.height, q.height);
        ASSERT_EQ(p.image_size, q.image_size);
        EXPECT_TRUE(std::equal(p.buffer, p.buffer + p.image_size, q.buffer));
    }
}

TEST(BoundedLoad, ATextureFileIsReadInPiecesIntoTheSamePictures)
{
    const std::vector<uint8_t> bytes = large_texture(300).bytes();
    work_folder folder;
    folder.dir().write("LARGE.210", bytes);
    texture_record whole;
    ASSERT_EQ(decode_texture(bytes, program_heap(), &whole.texture, &whole.count).error, texture_error::none);

    heap_watch heap;
    texture_record loaded;
    const size_t before = heap_watch::held();
    heap_reset_peak();
    ASSERT_EQ(load_texture("LARGE.210", &loaded.texture, &loaded.count), TRUE);
    EXPECT_LE(heap_peak_bytes() - before, heap_watch::held() - before + most_texture_window);
    expect_same_textures(loaded, whole);
    ASSERT_EQ(loaded.texture.extra_file_length, 300u);
    EXPECT_FALSE(loaded.texture.extra_in_file);
    EXPECT_TRUE(std::equal(bytes.end() - 300, bytes.end(), loaded.texture.extra_file));
}

// What a written file holds for a loaded one: the last 12 bytes of every table
// entry are zeros, and the replaced picture's block holds the new pixels.
std::vector<uint8_t> as_written(std::vector<uint8_t> bytes, int entries, size_t block_at,
                                const std::vector<uint8_t>& pixels)
{
    for (int i = 0; i < entries; ++i)
        std::fill_n(bytes.begin() + 26 + 20 * i + 8, 12, 0);
    std::copy(pixels.begin(), pixels.end(), bytes.begin() + static_cast<std::ptrdiff_t>(block_at));
    return bytes;
}

TEST(BoundedLoad, ALongTrailingBlockStaysInTheFileAndIsWrittenBackFromIt)
{
    struct trailing_case {
        size_t length;
        bool in_file;
    };
    const trailing_case cases[] = {{max_held_trailing_bytes, false}, {max_held_trailing_bytes + 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<uint8_t> bytes = large_texture(c.length).bytes();
        work_folder folder;
        folder.dir().write("LARGE.210", bytes);
        heap_watch heap;
        texture_record loaded;
        const size_t before = heap_watch::held();
        heap_reset_peak();
        ASSERT_EQ(load_texture("LARGE.210", &loaded.texture, &loaded.count), TRUE);
        EXPECT_EQ(loaded.texture.extra_file_length, c.length);
        EXPECT_EQ(loaded.texture.extra_in_file, c.in_file ? TRUE : FALSE);
        EXPECT_EQ(loaded.texture.extra_file == nullptr, c.in_file);
        if (c.in_file) {
            EXPECT_LE(heap_peak_bytes() - before, 16 * 64000 + size_t{100} * 1024);
        }

        // Picture 5 (the second 320 x 200 one) replaced by new pixels.
        std::vector<uint8_t> pixels = texture_pattern(64001, 7);
        PCX_PICTURE pcx;
        pcx.header.width = 320;
        pcx.header.height = 200;
        pcx.buffer = pixels.data();
        const size_t block_at = 26 + 16 * 20 + 4 * 28 + 4 * 4096 + 1000 + (28 + 64000) + 28;
        const std::vector<uint8_t> want =
            as_written(bytes, loaded.count, block_at, std::vector<uint8_t>(pixels.begin(), pixels.end() - 1));
        heap_reset_peak();
        const size_t before_save = heap_watch::held();
        const boolean saved = save_texture("LARGE.210", &loaded.texture, &pcx, loaded.count, 6);
        pcx.buffer = nullptr;
        ASSERT_EQ(saved, TRUE);
        // The writer streams: one piece of the file at a time.
        EXPECT_LE(heap_peak_bytes() - before_save, most_texture_window);
        EXPECT_EQ(folder.dir().read("LARGE.210"), want);
    }
}

TEST(BoundedLoad, ATrailingBlockLeftInTheFileThatIsNoLongerThereWholeIsNotWritten)
{
    const std::vector<uint8_t> bytes = large_texture(max_held_trailing_bytes + 10).bytes();
    work_folder folder;
    folder.dir().write("LARGE.210", bytes);
    texture_record loaded;
    ASSERT_EQ(load_texture("LARGE.210", &loaded.texture, &loaded.count), TRUE);
    ASSERT_TRUE(loaded.texture.extra_in_file);
    const std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    folder.dir().write("LARGE.210", cut);
    EXPECT_EQ(save_texture("LARGE.210", &loaded.texture, nullptr, loaded.count, 0), FALSE);
    EXPECT_EQ(folder.dir().read("LARGE.210"), cut);
    std::remove("LARGE.210");
    EXPECT_EQ(save_texture("LARGE.210", &loaded.texture, nullptr, loaded.count, 0), FALSE);
    EXPECT_FALSE(std::filesystem::exists(folder.dir().path("LARGE.210")));
}

// large_texture's pictures followed by a trailing block of `trailing` bytes, made
// as they are read: the test holds no copy of the file.
class made_texture : public texture_source {
public:
    explicit made_texture(uint64_t trailing) : head_(large_texture(0).bytes()), size_(head_.size() + trailing) {}
    uint64_t size() const override { return size_; }
    size_t read_at(uint64_t offset, uint8_t* to, size_t count) override
    {
        size_t n = 0;
        for (; n < count && offset + n < size_; ++n)
            to[n] = byte_at(offset + n);
        return n;
    }
    uint8_t byte_at(uint64_t pos) const
    {
        return pos < head_.size() ? head_[pos] : static_cast<uint8_t>(pos * 131 + (pos >> 9));
    }
    const std::vector<uint8_t>& head() const { return head_; }

private:
    std::vector<uint8_t> head_;
    uint64_t size_;
};

// The format library's reader and writer on a heap of their own: a file with a
// trailing block of 64 MiB is read and written back with one picture replaced,
// holding no more than its pictures and one piece of the file.
TEST(BoundedWrite, ALongTrailingBlockIsStreamedThroughOnePiece)
{
    constexpr long limit = 1L << 30;
    heap own(limit);
    made_texture file(64u << 20);
    texture_record loaded;
    ASSERT_EQ(decode_texture(file, own, &loaded.texture, &loaded.count, {}, max_held_trailing_bytes).error,
              texture_error::none);
    ASSERT_TRUE(loaded.texture.extra_in_file);
    ASSERT_EQ(loaded.texture.extra_file_length, 64u << 20);
    const auto pictures = static_cast<size_t>(limit - own.core_left());
    EXPECT_LE(own.peak_bytes(), pictures + most_texture_window);

    const std::vector<uint8_t> pixels = texture_pattern(64000, 8);
    const texture_replacement replacement{5, pixels};
    const size_t block_at = 26 + 16 * 20 + 4 * 28 + 4 * 4096 + 1000 + (28 + 64000) + 28;
    const std::vector<uint8_t> want_head = as_written(file.head(), loaded.count, block_at, pixels);
    own.reset_peak();
    texture_rewrite rewrite;
    ASSERT_EQ(rewrite.plan_record(loaded.texture, loaded.count, &replacement), texture_write_error::none);
    ASSERT_EQ(rewrite.prepare(file, own), texture_write_error::none);
    uint64_t written = 0, wrong = 0;
    ASSERT_EQ(rewrite.write([&](std::span<const uint8_t> piece) {
        for (const uint8_t b : piece) {
            wrong += b != (written < want_head.size() ? want_head[written] : file.byte_at(written));
            ++written;
        }
        return true;
    }),
              texture_write_error::none);
    EXPECT_EQ(written, file.size());
    EXPECT_EQ(wrong, 0u);
    EXPECT_LE(own.peak_bytes(), pictures + most_texture_window);
}

TEST(BoundedWrite, AnOutputThatFailsEndsTheWrite)
{
    heap own(1L << 30);
    made_texture file(1u << 20);
    texture_record loaded;
    ASSERT_EQ(decode_texture(file, own, &loaded.texture, &loaded.count).error, texture_error::none);
    texture_rewrite rewrite;
    ASSERT_EQ(rewrite.plan_record(loaded.texture, loaded.count), texture_write_error::none);
    ASSERT_EQ(rewrite.prepare(file, own), texture_write_error::none);
    int pieces = 0;
    EXPECT_EQ(rewrite.write([&](std::span<const uint8_t>) { return ++pieces < 3; }), texture_write_error::output_failed);
    EXPECT_EQ(pieces, 3);
}

// A trailing block the reader left in the file is copied from it: a file that no
// longer holds it whole is not written, whether it is short when the write
// starts or turns out short on the way.
TEST(BoundedWrite, ATrailingBlockLeftInTheFileMustStillBeThereWhole)
{
    constexpr uint64_t trailing = max_held_trailing_bytes + 10;
    heap own(1L << 30);
    made_texture file(trailing);
    texture_record loaded;
    ASSERT_EQ(decode_texture(file, own, &loaded.texture, &loaded.count, {}, max_held_trailing_bytes).error,
              texture_error::none);
    ASSERT_TRUE(loaded.texture.extra_in_file);

    // Short from the start: refused before anything is written.
    made_texture shorter(trailing - 1);
    texture_rewrite early;
    ASSERT_EQ(early.plan_record(loaded.texture, loaded.count), texture_write_error::none);
    EXPECT_EQ(early.prepare(shorter, own), texture_write_error::trailing_gone);

    // Measured whole, but its last bytes cannot be read any more.
    struct shrinking : made_texture {
        using made_texture::made_texture;
        size_t read_at(uint64_t offset, uint8_t* to, size_t count) override
        {
            const uint64_t readable = size() - 1;
            return offset >= readable ? 0 : made_texture::read_at(offset, to, std::min<uint64_t>(count, readable - offset));
        }
    } shrunk(trailing);
    texture_rewrite late;
    ASSERT_EQ(late.plan_record(loaded.texture, loaded.count), texture_write_error::none);
    ASSERT_EQ(late.prepare(shrunk, own), texture_write_error::none);
    EXPECT_EQ(late.write([](std::span<const uint8_t>) { return true; }), texture_write_error::trailing_gone);
}

}  // namespace
