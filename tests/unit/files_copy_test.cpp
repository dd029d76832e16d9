// The file layer's copier: the same bytes whichever way they are copied, the
// source's holes still holes in the copy, and a copy that cannot be done whole
// says so.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>
#include "platform/files/files.h"
#include "platform/files/files_copy.h"
#include "platform/files/files_testing.h"
#include "platform/process/heap_testing.h"
#include "support/sparse_file.h"
#include "support/temp_dir.h"
#include "support/texture_builder.h"

namespace {

constexpr uint64_t MiB = uint64_t{1} << 20;
// What a copy of the sparse source may take on disk: its data and a few blocks.
constexpr uint64_t most_disk_bytes = 256 * 1024;

// Data at the start, after a hole (not on a block boundary), in the middle, and a
// hole to the end.
const uint64_t source_size = 32 * MiB;
const std::vector<file_piece>& source_pieces()
{
    static const std::vector<file_piece> pieces = {
        {0, texture_pattern(10000, 1)},
        {8 * MiB + 100, texture_pattern(12345, 2)},
        {20 * MiB, texture_pattern(4096, 3)},
    };
    return pieces;
}

// ---- The seams: every way the kernel's copy can fail to be had ----------------------------

int kernel_calls = 0;
ssize_t no_kernel_copy(int, off_t*, int, off_t*, size_t)
{
    ++kernel_calls;
    errno = ENOSYS;
    return -1;
}
ssize_t across_file_systems(int, off_t*, int, off_t*, size_t)
{
    ++kernel_calls;
    errno = EXDEV;
    return -1;
}
// Copies 5,000 bytes once, then nothing, as a file system that stops short.
ssize_t short_copy(int from, off_t* from_at, int to, off_t* to_at, size_t length)
{
    if (kernel_calls++ > 0)
        return 0;
    return copy_file_range(from, from_at, to, to_at, std::min<size_t>(length, 5000), 0);
}
size_t bytes_through_seam = 0;
size_t counted_write(const void* data, size_t size, size_t count, FILE* f)
{
    bytes_through_seam += size * count;
    return std::fwrite(data, size, count, f);
}

struct way {
    const char* what;
    file_ops ops;
};
const way ways[] = {
    {"the kernel copies", {}},
    {"no kernel copy here (ENOSYS)", {.copy_range = no_kernel_copy}},
    {"another file system (EXDEV)", {.copy_range = across_file_systems}},
    {"the kernel's copy stops short", {.copy_range = short_copy}},
    {"a write seam takes every write", {.write = counted_write}},
};

class SparseCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!holes_kept_in(dir.root()))
            GTEST_SKIP() << "the file system of the test folder keeps no holes";
        write_sparse_file(source_path(), source_size, source_pieces());
    }
    void TearDown() override { set_file_ops(nullptr); }

    std::string source_path() const { return dir.path("SOURCE"); }

    // Opens the source and a new file for the copy, runs `copy`, closes both.
    template <typename F>
    void with_files(const std::string& copy_name, F copy)
    {
        const int from = open(source_path().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(from, 0);
        FILE* to = std::fopen(dir.path(copy_name).c_str(), "wb");
        ASSERT_NE(to, nullptr);
        copy(from, to);
        EXPECT_EQ(std::fclose(to), 0);
        close(from);
    }

    temp_dir dir;
};

TEST_F(SparseCopy, AWholeFileIsTheSameBytesWithItsHolesEveryWay)
{
    const std::vector<uint8_t> want = sparse_bytes(source_size, source_pieces());
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        kernel_calls = 0;
        bytes_through_seam = 0;
        set_file_ops(&w.ops);
        with_files("COPY", [&](int from, FILE* to) {
            const range_copy copied = copy_whole_file(from, to);
            EXPECT_TRUE(copied.ok) << copied.error.what;
            EXPECT_EQ(copied.copied, source_size);
        });
        set_file_ops(nullptr);
        EXPECT_EQ(read_big_file(dir.path("COPY")), want);
        EXPECT_LE(disk_bytes(dir.path("COPY")), most_disk_bytes) << "the holes are holes in the copy";
        if (w.ops.copy_range) {
            EXPECT_GT(kernel_calls, 0) << "the kernel's copy was asked for";
        }
        if (w.ops.write) {
            // The file system's blocks that hold data: 3 + 4 + 1 of 4,096 bytes, no more.
            EXPECT_LE(bytes_through_seam, 8u * 4096) << "the data, and only the data, went through it";
            EXPECT_GE(bytes_through_seam, 10000u + 12345u + 4096u);
        }
    }
}

// A part of the file copied between bytes written around it: the part lands at
// the new file's position (not the source's), and the writes after it follow it.
TEST_F(SparseCopy, APartGoesWhereTheNewFileIsAndTheWritesAfterItFollow)
{
    struct part_case {
        const char* what;
        uint64_t at, length;
        size_t before;  // bytes written first
    };
    const part_case parts[] = {
        {"from the start, at the same place", 0, 9 * MiB, 0},
        {"from inside the data after a hole, 3 bytes in", 8 * MiB + 200, 5000, 3},
        {"a hole only", 1 * MiB, 2 * MiB, 4096},
        {"ending in a hole", 20 * MiB, 4 * MiB, 10},
        {"past the end: as much as there is", 30 * MiB, 8 * MiB, 0},
    };
    const std::vector<uint8_t> source = sparse_bytes(source_size, source_pieces());
    const std::vector<uint8_t> after = texture_pattern(777, 9);
    for (const way& w : ways) {
        for (const part_case& p : parts) {
            SCOPED_TRACE(std::string(w.what) + ", " + p.what);
            kernel_calls = 0;
            const std::vector<uint8_t> before = texture_pattern(p.before, 8);
            const uint64_t expect = std::min(p.length, source_size - p.at);
            set_file_ops(&w.ops);
            with_files("PART", [&](int from, FILE* to) {
                ASSERT_EQ(file_write(to, before.data(), before.size()), TRUE);
                const range_copy copied = copy_file_part(from, p.at, p.length, to);
                EXPECT_TRUE(copied.ok) << copied.error.what;
                EXPECT_EQ(copied.copied, expect);
                EXPECT_EQ(file_write(to, after.data(), after.size()), TRUE);
            });
            set_file_ops(nullptr);
            std::vector<uint8_t> want = before;
            want.insert(want.end(), source.begin() + static_cast<std::ptrdiff_t>(p.at),
                        source.begin() + static_cast<std::ptrdiff_t>(p.at + expect));
            want.insert(want.end(), after.begin(), after.end());
            EXPECT_EQ(read_big_file(dir.path("PART")), want);
        }
    }
}

TEST_F(SparseCopy, ACopyThatEndsInAHoleStillEndsWhereTheSourceDoes)
{
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        kernel_calls = 0;
        set_file_ops(&w.ops);
        with_files("COPY", [&](int from, FILE* to) { EXPECT_TRUE(copy_file_part(from, 20 * MiB, 12 * MiB, to).ok); });
        set_file_ops(nullptr);
        struct stat st {};
        ASSERT_EQ(stat(dir.path("COPY").c_str(), &st), 0);
        EXPECT_EQ(static_cast<uint64_t>(st.st_size), 12 * MiB);
        EXPECT_LE(disk_bytes(dir.path("COPY")), most_disk_bytes);
    }
}

// The source cut while it is copied: the copy says how far it got, and holds no
// more than the source still had.
std::string cut_path;
ssize_t cut_source_then_copy(int from, off_t* from_at, int to, off_t* to_at, size_t length)
{
    if (kernel_calls++ == 0 && truncate(cut_path.c_str(), static_cast<off_t>(9 * MiB)) != 0)
        return -1;
    return copy_file_range(from, from_at, to, to_at, length, 0);
}

TEST_F(SparseCopy, ASourceCutWhileItIsCopiedGivesAShortCopyThatSaysSo)
{
    kernel_calls = 0;
    cut_path = source_path();
    const file_ops cut{.copy_range = cut_source_then_copy};
    set_file_ops(&cut);
    uint64_t copied = 0;
    with_files("COPY", [&](int from, FILE* to) {
        const range_copy c = copy_file_part(from, 0, source_size, to);
        EXPECT_TRUE(c.ok) << c.error.what;
        copied = c.copied;
    });
    set_file_ops(nullptr);
    EXPECT_EQ(copied, 9 * MiB);
    EXPECT_EQ(read_big_file(dir.path("COPY")), sparse_bytes(9 * MiB, {source_pieces()[0], source_pieces()[1]}));
}

size_t full_disk_write(const void*, size_t, size_t, FILE*)
{
    errno = ENOSPC;
    return 0;
}

TEST_F(SparseCopy, AFailedWriteOrNoMemoryFailsTheCopy)
{
    {
        SCOPED_TRACE("the disk is full");
        const file_ops full{.write = full_disk_write};
        set_file_ops(&full);
        with_files("COPY", [&](int from, FILE* to) {
            const range_copy c = copy_whole_file(from, to);
            EXPECT_FALSE(c.ok);
            EXPECT_EQ(c.error.code, ENOSPC);
        });
        set_file_ops(nullptr);
    }
    {
        SCOPED_TRACE("no memory for the piece the loop reads through");
        heap_set_limit(1000);
        with_files("COPY", [&](int from, FILE* to) {
            const range_copy c = copy_whole_file(from, to);
            EXPECT_FALSE(c.ok);
            EXPECT_EQ(c.error.code, ENOMEM);
        });
        heap_set_limit(-1);
    }
}

// A backup is such a copy, made through the atomic write path.
TEST_F(SparseCopy, ABackupOfASparseFileIsTheSameBytesAndAsSparse)
{
    const std::vector<uint8_t> want = sparse_bytes(source_size, source_pieces());
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        kernel_calls = 0;
        set_file_ops(&w.ops);
        const backup_outcome made =
            back_up_file(name_policy::exact, source_path().c_str(), dir.path("SOURCE.bak").c_str());
        set_file_ops(nullptr);
        EXPECT_EQ(made.status, backup_status::made) << made.error.what;
        EXPECT_EQ(read_big_file(dir.path("SOURCE.bak")), want);
        EXPECT_LE(disk_bytes(dir.path("SOURCE.bak")), most_disk_bytes);
        std::remove(dir.path("SOURCE.bak").c_str());
    }
}

// Bytes in memory written with their blocks of zeros left as holes: the same bytes,
// wherever the write begins and ends.
TEST(SparseWrite, BlocksOfZerosBecomeHolesAndTheBytesStayTheSame)
{
    temp_dir dir;
    if (!holes_kept_in(dir.root()))
        GTEST_SKIP() << "the file system of the test folder keeps no holes";
    struct write_case {
        const char* what;
        size_t before;  // bytes written first, so the blocks fall elsewhere
        std::vector<file_piece> pieces;
        uint64_t size;
    };
    const write_case cases[] = {
        {"data, a hole, data, a hole to the end",
         0,
         {{0, texture_pattern(5000, 1)}, {4 * MiB + 3, texture_pattern(9000, 2)}},
         8 * MiB},
        {"begun 100 bytes into a block", 100, {{4 * MiB - 1, {7}}}, 4 * MiB + 50},
        {"all zeros", 0, {}, 4 * MiB},
        {"shorter than a block", 5, {{10, {1, 2, 3}}}, 100},
        {"zeros up to a single last byte", 0, {{8 * MiB - 1, {9}}}, 8 * MiB},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> before = texture_pattern(c.before, 4);
        const std::vector<uint8_t> bytes = sparse_bytes(c.size, c.pieces);
        const std::string path = dir.path("OUT");
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(file_write(f, before.data(), before.size()), TRUE);
        EXPECT_EQ(file_write_sparse(f, bytes.data(), bytes.size()), TRUE);
        EXPECT_EQ(std::fclose(f), 0);
        std::vector<uint8_t> want = before;
        want.insert(want.end(), bytes.begin(), bytes.end());
        EXPECT_EQ(read_big_file(dir.path("OUT")), want);
        EXPECT_LE(disk_bytes(path), most_disk_bytes);
    }
}

}  // namespace
