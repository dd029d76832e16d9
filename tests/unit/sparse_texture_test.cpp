// A texture file padded with holes, rewritten: the unchanged bytes are copied
// rather than streamed, the new file has the old one's holes, and a file cut
// while it is copied is never taken for a shorter one.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <span>
#include <string>
#include <vector>
#include "driver/texture_files.h"
#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "platform/process/heap.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"
#include "support/texture_builder.h"
#include "textures/texture.h"
#include "textures/texture_layout.h"
#include "textures/texture_writer.h"

namespace {

constexpr uint64_t MiB = uint64_t{1} << 20;
// The record and its pixels, a few blocks around them, and the trailing data.
constexpr uint64_t most_disk_bytes = 256 * 1024;

// The rewrite through a copier gives the bytes the rewrite without one gives, and
// the sink sees only the changed parts.
TEST(TextureRewrite, TheOldBytesBetweenTheRegionsGoThroughTheCopierInWholeRuns)
{
    // The index counts pictures from zero, so picture 3 is index 2.
    struct rewrite_case {
        const char* what;
        std::vector<uint8_t> file;
        int index;
    };
    // These 300 bytes after the groups belong to no picture, so they can reach the new file only
    // as copied old bytes.
    texture_builder gaps_with_trailing = texture_two_groups_with_gaps();
    gaps_with_trailing.append(texture_pattern(300, 8));
    const sparse_texture sparse = make_sparse_texture(16 * MiB);
    const rewrite_case cases[] = {
        {"a single picture", texture_single_picture().bytes(), 0},
        {"picture 3 of a group of four", texture_group_of_four().bytes(), 2},
        {"gaps between the groups and a trailing block", gaps_with_trailing.bytes(), 1},
        {"a texture file padded with zeros", sparse_bytes(sparse.size, sparse.pieces), 1},
    };
    for (const rewrite_case& c : cases) {
        SCOPED_TRACE(c.what);
        texture_layout layout;
        ASSERT_EQ(read_texture_layout(c.file, layout, program_heap()), "");
        const texture_picture_place& place = layout.pictures[static_cast<size_t>(c.index)];
        const std::vector<uint8_t> rows = texture_pattern(size_t{place.width} * place.height, 21);
        // The new offsets are 7 and -7, one of each sign, and the rows replace the whole picture
        // at its old size, so nothing after them moves.
        const texture_change change{c.index, 7, -7, rows};

        // The rewrite without a copier sets the expected bytes for the comparison below.
        std::vector<uint8_t> streamed;
        ASSERT_EQ(rewrite_texture(c.file, layout, std::span(&change, 1), program_heap(), streamed), "");

        texture_rewrite rewrite;
        memory_source old(c.file);
        // The order matters: the changes are planned from the layout, prepare then reads what it
        // needs from the old file, and only then can write run.
        ASSERT_EQ(rewrite.plan_changes(layout, std::span(&change, 1)), texture_write_error::none);
        ASSERT_EQ(rewrite.prepare(old, program_heap()), texture_write_error::none);
        std::vector<uint8_t> copied;
        size_t sunk = 0;
        size_t copies = 0;
        // Both callbacks append to the same vector, so the order in which write calls them is the
        // order of the bytes in the output. Because the file keeps its size, a run's offset in the
        // old file is also its offset in the new one.
        const texture_write_error e = rewrite.write(
            [&](std::span<const uint8_t> piece) {
                sunk += piece.size();
                copied.insert(copied.end(), piece.begin(), piece.end());
                return true;
            },
            [&](uint64_t at, uint64_t length, std::span<uint8_t> scratch, uint64_t& done) {
                EXPECT_EQ(at, copied.size()) << "each run goes right after what the output has";
                EXPECT_FALSE(scratch.empty());
                ++copies;
                copied.insert(copied.end(), c.file.begin() + static_cast<std::ptrdiff_t>(at),
                              c.file.begin() + static_cast<std::ptrdiff_t>(at + length));
                // The copier reports how much it copied through done; here it is the whole run.
                done = length;
                return true;
            });
        ASSERT_EQ(e, texture_write_error::none);
        EXPECT_EQ(copied, streamed);
        // The two offsets take 4 bytes together, so a 64 by 64 picture would send 4096 + 4 = 4100
        // bytes to the sink.
        EXPECT_EQ(sunk, rows.size() + 4) << "the sink gets the new rows and offsets, nothing of the old bytes";
        // The offsets and the rows are two changed regions, which split the old bytes into at most
        // three runs: before, between and after.
        EXPECT_LE(copies, 3u) << "one copy for each run of old bytes between the changes";
    }
}

// The file_ops hooks are plain functions without a context argument, so what they need is kept
// here. Reset kernel_calls before each save, because the hooks act differently on their first
// call.
std::string cut_path;
uint64_t cut_to = 0;
int kernel_calls = 0;

// Fails as a system without this call does, so the save has to copy the bytes another way.
ssize_t no_kernel_copy(int, off_t*, int, off_t*, size_t)
{
    errno = ENOSYS;
    return -1;
}
ssize_t short_copy(int from, off_t* from_at, int to, off_t* to_at, size_t length)
{
    // The first call copies at most 5000 bytes and later ones return 0, which usually means the
    // end of the file. The old file is still whole here, so the save must go on by other means and
    // succeed.
    if (kernel_calls++ > 0)
        return 0;
    return copy_file_range(from, from_at, to, to_at, std::min<size_t>(length, 5000), 0);
}
// Writes just as fwrite does; what counts is that a write hook is set at all.
size_t plain_write(const void* data, size_t size, size_t count, FILE* f)
{
    return std::fwrite(data, size, count, f);
}
// The old file cut as another program might, while the new one is written.
ssize_t cut_then_copy(int from, off_t* from_at, int to, off_t* to_at, size_t length)
{
    if (kernel_calls++ == 0 && truncate(cut_path.c_str(), static_cast<off_t>(cut_to)) != 0)
        return -1;
    return copy_file_range(from, from_at, to, to_at, length, 0);
}
size_t cut_then_write(const void* data, size_t size, size_t count, FILE* f)
{
    // The post-increment makes only the first call cut the file; later calls just write. A return
    // of 0 here means that the cut itself failed.
    if (kernel_calls++ == 0 && truncate(cut_path.c_str(), static_cast<off_t>(cut_to)) != 0)
        return 0;
    return std::fwrite(data, size, count, f);
}

// Fixture for saves over a large file that is mostly holes. Tests call load before each save, so
// every case starts from a fresh file and a freshly loaded texture.
class SparseTextureSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!holes_kept_in(folder.dir().root()))
            GTEST_SKIP() << "the file system of the test folder keeps no holes";
        texture.init();
    }
    void TearDown() override
    {
        // set_file_ops is given the address of a table local to the test, so it must not stay set
        // after the test ends.
        set_file_ops(nullptr);
        texture.destroy();
    }
    // The texture functions are given the bare name and find the file in the current folder; the
    // file helpers use this full path to the same file.
    std::string path() const { return folder.dir().path(name); }
    // Writes the sparse texture and loads it.
    void load()
    {
        texture.destroy();
        num_pic = 0;
        write_sparse_file(path(), file.size, file.pieces);
        ASSERT_EQ(load_texture(name, &texture, &num_pic), TRUE);
        ASSERT_EQ(num_pic, 2);
        // The trailing block is not held in memory, so a save has to take it from the old file.
        // The cut test depends on this.
        ASSERT_EQ(texture.extra_in_file, TRUE) << "the trailing block is left in the file";
    }

    const char* name = "TEXTURE.210";
    const sparse_texture file = make_sparse_texture(64 * MiB);
    work_folder folder;
    TEXTURE_TYPE texture;
    int16_t num_pic = 0;
};

TEST_F(SparseTextureSave, TheNewFileIsTheExpectedBytesWithTheOldHolesEveryWay)
{
    struct way {
        const char* what;
        file_ops ops;
    };
    const way ways[] = {
        {"the kernel copies", {}},
        {"no kernel copy here", {.copy_range = no_kernel_copy}},
        {"the kernel's copy stops short", {.copy_range = short_copy}},
        {"a write seam takes every write", {.write = plain_write}},
    };
    // The buffer holds 64 * 64 = 4096 pixels and one byte more. That last byte must not reach the
    // file, so the expected bytes leave it out.
    std::vector<uint8_t> pixels = texture_pattern(64 * 64 + 1, 31);
    PCX_PICTURE pcx;
    pcx.header.width = 64;
    pcx.header.height = 64;
    pcx.buffer = pixels.data();
    // save_texture counts pictures from 1 and with_pixels from 0, so picture 2 below is index 1
    // here.
    const std::vector<uint8_t> want = file.with_pixels(1, {pixels.begin(), pixels.end() - 1});
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        load();
        kernel_calls = 0;
        // The hooks are set only around the save, so loading and reading back use the normal
        // calls.
        set_file_ops(&w.ops);
        const boolean saved = save_texture(name, &texture, &pcx, num_pic, 2);
        set_file_ops(nullptr);
        EXPECT_EQ(saved, TRUE);
        EXPECT_EQ(read_big_file(path()), want);
        // The file is 64 MiB long but may take only 256 KiB on disk, so writing the holes out as
        // zeros would fail here.
        EXPECT_LE(disk_bytes(path()), most_disk_bytes) << "the holes stay holes";
    }
    // The vector owns these pixels, so the picture lets go of them before it goes out of scope.
    pcx.buffer = nullptr;
}

TEST_F(SparseTextureSave, AFileCutWhileItIsCopiedIsNotWrittenShorter)
{
    struct cut_case {
        const char* what;
        file_ops ops;
        uint64_t to;
    };
    // 6 MiB falls before the trailing data, 32 MiB inside one of its holes. In the second case
    // zeros are lost at the cut, which could pass for a hole, so the save must notice the missing
    // length itself.
    const cut_case cases[] = {
        {"cut before the trailing data, in the kernel's copy", {.copy_range = cut_then_copy}, 6 * MiB},
        {"cut in the trailing block's holes, in the kernel's copy", {.copy_range = cut_then_copy}, 32 * MiB},
        {"cut before the loop copies it", {.write = cut_then_write}, 6 * MiB},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the file anew, since the case before left it cut.
        load();
        kernel_calls = 0;
        cut_path = path();
        cut_to = c.to;
        set_file_ops(&c.ops);
        std::vector<uint8_t> pixels = texture_pattern(64 * 64 + 1, 32);
        PCX_PICTURE pcx;
        pcx.header.width = 64;
        pcx.header.height = 64;
        pcx.buffer = pixels.data();
        const boolean saved = save_texture(name, &texture, &pcx, num_pic, 1);
        pcx.buffer = nullptr;
        set_file_ops(nullptr);
        EXPECT_EQ(saved, FALSE) << "the trailing block is no longer there whole";
        // The old bytes up to the cut, without the new pixels: a failed save must change nothing
        // itself.
        std::vector<uint8_t> as_cut = sparse_bytes(file.size, file.pieces);
        as_cut.resize(static_cast<size_t>(c.to));
        EXPECT_EQ(read_big_file(path()), as_cut) << "the file stays as it was cut, not replaced";
        EXPECT_EQ(folder.dir().list(), (std::vector<std::string>{"TEXTURE.210", "texerr.txt"})) << "no temporary file";
    }
}

}  // namespace
