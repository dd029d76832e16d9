/*
 * Checks how a backup is named, made and compared, using real files in a fresh folder for each
 * test. One table drives the naming rule. The copy tests look at the folder listing as well as the
 * bytes, so a stray or half-written file shows up too. Failures are forced by swapping the file
 * layer's operations for ones that report errors, and that swap is global, so it must be undone
 * before the test goes on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cerrno>
#include <filesystem>
#include <string>
#include "driver/convert.h"
#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "support/temp_dir.h"

namespace {

struct backup_name_case {
    const char* what;
    const char* bak_file;
    const char* want;
};

// Both slash and backslash end the folder part, and only a dot after the last of them starts an
// extension. So OLD.DIR\A gains .BAK, while A.B.IMG loses just .IMG.
const backup_name_case backup_name_cases[] = {
    {"the extension becomes BAK", "A.CIF", "A.BAK"},
    {"in a folder", "C:\\BAK\\A.CIF", "C:\\BAK\\A.BAK"},
    {"no extension gets .BAK", "A", "A.BAK"},
    {"texture files share one backup", "TEXTURE.210", "TEXTURE.BAK"},
    {"only the last dot", "A.B.IMG", "A.B.BAK"},
    {"a dot in a folder is no extension", "OLD.PICS/TEXTURE", "OLD.PICS/TEXTURE.BAK"},
    {"a dot in a backslash folder is no extension", "OLD.DIR\\A", "OLD.DIR\\A.BAK"},
    {"a name ending in a dot", "A.", "A.BAK"},
};

// The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is 1
// and byte 65,536 is 5. A chunk copied twice or out of order therefore changes the result.
std::vector<uint8_t> some_bytes(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

}  // namespace

TEST(Backup, Name)
{
    for (const auto& c : backup_name_cases) {
        SCOPED_TRACE(c.what);
        char out[NAME_SIZE] = {};
        EXPECT_EQ(backup_name(out, sizeof out, c.bak_file), TRUE);
        EXPECT_STREQ(out, c.want);
    }
}

TEST(Backup, NameThatWouldNotFitIsRefused)
{
    // Room for seven characters and the NUL: ABC.BAK fits exactly, while ABCDEFG fits only until
    // .BAK makes it eleven characters.
    char out[8] = {};
    EXPECT_EQ(backup_name(out, sizeof out, "ABCDEFG"), FALSE);
    EXPECT_EQ(backup_name(out, sizeof out, "ABC.CIF"), TRUE);
    EXPECT_STREQ(out, "ABC.BAK");
}

TEST(Backup, CopiesTheFileByteForByte)
{
    temp_dir dir;
    // Longer than one copy chunk, and not a multiple of it.
    const std::vector<uint8_t> bytes = some_bytes(3 * 64 * 1024 + 17);
    dir.write("A.CIF", bytes);
    EXPECT_EQ(copy_file_bytes(dir.path("a.cif").c_str(), dir.path("A.BAK").c_str()), TRUE);
    EXPECT_EQ(dir.read("A.BAK"), bytes);
    EXPECT_EQ(dir.read("A.CIF"), bytes);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.BAK", "A.CIF"}));
}

TEST(Backup, CopiesAnEmptyFile)
{
    temp_dir dir;
    dir.write("E.IMG", {});
    EXPECT_EQ(copy_file_bytes(dir.path("E.IMG").c_str(), dir.path("E.BAK").c_str()), TRUE);
    // Checked separately because read() also gives an empty result for a file that does not exist.
    EXPECT_TRUE(dir.exists("E.BAK"));
    EXPECT_TRUE(dir.read("E.BAK").empty());
}

TEST(Backup, NeverReplacesAnExistingName)
{
    temp_dir dir;
    dir.write("A.CIF", some_bytes(100));
    dir.write("a.bak", {1, 2, 3});
    // Found without regard to case, and left as it was.
    EXPECT_EQ(copy_file_bytes(dir.path("A.CIF").c_str(), dir.path("A.BAK").c_str()), FALSE);
    EXPECT_EQ(dir.read("a.bak"), (std::vector<uint8_t>{1, 2, 3}));
    // Not even one that cannot be read.
    chmod(dir.path("a.bak").c_str(), 0);
    EXPECT_EQ(copy_file_bytes(dir.path("A.CIF").c_str(), dir.path("A.BAK").c_str()), FALSE);
    // Readable again, so that the next read can compare its contents.
    chmod(dir.path("a.bak").c_str(), 0644);
    EXPECT_EQ(dir.read("a.bak"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"A.CIF", "a.bak"}));
}

TEST(Backup, MissingSourceWritesNothing)
{
    temp_dir dir;
    EXPECT_EQ(copy_file_bytes(dir.path("NONE.CIF").c_str(), dir.path("NONE.BAK").c_str()), FALSE);
    EXPECT_TRUE(dir.list().empty());
}

TEST(Backup, FailedWriteLeavesNoBackup)
{
    temp_dir dir;
    const std::vector<uint8_t> bytes = some_bytes(200000);
    dir.write("A.CIF", bytes);

    struct case_ops {
        const char* what;
        file_ops ops;
    };
    // Static, so the lambda below can use it without a capture.
    static int writes_left = 0;
    file_ops fail_second_write;
    fail_second_write.write = [](const void* data, size_t size, size_t count, FILE* f) -> size_t {
        if (writes_left-- <= 0) {
            errno = ENOSPC;
            return 0;
        }
        return std::fwrite(data, size, count, f);
    };
    file_ops fail_close;
    // Really closes the file before reporting failure, so the stream does not leak.
    fail_close.close = [](FILE* f) {
        std::fclose(f);
        errno = EIO;
        return EOF;
    };
    file_ops fail_sync;
    fail_sync.sync = [](int) {
        errno = EIO;
        return -1;
    };
    const case_ops cases[] = {
        {"a write fails halfway", fail_second_write},
        {"the close fails", fail_close},
        {"the fsync fails", fail_sync},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lets one write through: the first call takes the count from 1 to 0 and the second fails
        // with ENOSPC. The 200,000 bytes need more than one 64 KiB chunk, so that second call
        // comes.
        writes_left = 1;
        set_file_ops(&c.ops);
        const boolean ok = copy_file_bytes(dir.path("A.CIF").c_str(), dir.path("A.BAK").c_str());
        // Restored before the checks, and before `cases`, which holds the operations, goes out of
        // scope.
        set_file_ops(nullptr);
        EXPECT_EQ(ok, FALSE);
        EXPECT_EQ(dir.list(), std::vector<std::string>{"A.CIF"});
        EXPECT_EQ(dir.read("A.CIF"), bytes);
    }
}

TEST(Backup, ComparesTheBytesOfTwoFiles)
{
    temp_dir dir;
    const std::vector<uint8_t> bytes = some_bytes(2 * 64 * 1024 + 5);
    // The last byte differs, in the third chunk read.
    std::vector<uint8_t> last_differs = some_bytes(2 * 64 * 1024 + 4);
    // Each byte depends only on its index, so the shorter pattern matches `bytes` up to here, and
    // flipping one bit makes the last byte the sole difference.
    last_differs.push_back(static_cast<uint8_t>(bytes.back() ^ 1));
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    dir.write("A.CIF", bytes);
    dir.write("SAME.BAK", bytes);
    dir.write("LAST.BAK", last_differs);
    dir.write("LONG.BAK", longer);
    dir.write("E1", {});
    dir.write("E2", {});
    const auto compare = [&](const char* a, const char* b) {
        return compare_file_bytes(dir.path(a).c_str(), dir.path(b).c_str());
    };
    EXPECT_EQ(compare("A.CIF", "same.bak"), byte_comparison::same);
    EXPECT_EQ(compare("A.CIF", "LAST.BAK"), byte_comparison::different);
    // Every shared byte is equal, so only the length tells these apart; both orders are tried
    // because either file may end first.
    EXPECT_EQ(compare("A.CIF", "LONG.BAK"), byte_comparison::different);
    EXPECT_EQ(compare("LONG.BAK", "A.CIF"), byte_comparison::different);
    EXPECT_EQ(compare("E1", "E2"), byte_comparison::same);
    EXPECT_EQ(compare("A.CIF", "NONE.BAK"), byte_comparison::unreadable);
    std::filesystem::create_directory(dir.path("DIR.BAK"));
    EXPECT_EQ(compare("A.CIF", "DIR.BAK"), byte_comparison::unreadable);
    std::filesystem::create_hard_link(dir.path("A.CIF"), dir.path("LINK.BAK"));
    // Two names for one file are reported apart from `same`, although the bytes are equal.
    EXPECT_EQ(compare("A.CIF", "LINK.BAK"), byte_comparison::one_file);
    EXPECT_EQ(compare("A.CIF", "a.cif"), byte_comparison::one_file);
}
