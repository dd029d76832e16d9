/*
 * Checks, on real files in a temporary folder, how names are matched without regard to case and
 * how a file is replaced as a whole. Lookups mostly open the name and compare the text read;
 * replacements hand replace_file a callback that writes the new contents, and reading the folder
 * again shows what is left. The working directory and the table of file operations are shared by
 * the whole process, so the test that changes one of them puts it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "support/temp_dir.h"

namespace {

// Reads from the current position to the end. A read error would end the loop too, since fgetc
// returns EOF for both, and would show up as a shorter text.
std::string text_of(FILE* f)
{
    std::string s;
    // An int, because EOF lies outside the range of a byte; held in a char, a 0xFF byte could pass
    // for it and cut the text short.
    int ch;
    while ((ch = std::fgetc(f)) != EOF)
        s.push_back(static_cast<char>(ch));
    return s;
}

std::string read_through_dos(const std::string& name)
{
    FILE_unique_ptr f(dos_fopen_read(name.c_str(), "rb"));
    // The marker keeps a failed open apart from an empty file, which gives "".
    return f ? text_of(f.get()) : "<none>";
}

TEST(Files, ExistingNamesAreFoundWithoutRegardToCase)
{
    temp_dir dir;
    dir.write_text("pics/a.cif", "lower");
    dir.write_text("Mixed/Pic.Img", "mixed");
    dir.write_text("order/x.img", "lower x");
    dir.write_text("order/X.img", "upper X");

    struct lookup_case { const char* what; std::string name; std::string want; };
    // The order folder holds both x.img and X.img, so ORDER/X.IMG matches neither exactly as a
    // whole path; 'X' (0x58) sorts before 'x' (0x78), hence "upper X". This needs a file system
    // that tells the two names apart.
    const lookup_case cases[] = {
        {"upper-case name opens a lower-case file", dir.path("PICS/A.CIF"), "lower"},
        {"every component is matched", dir.path("MIXED/PIC.IMG"), "mixed"},
        {"backslash separates components", dir.path("PICS\\A.CIF"), "lower"},
        {"an exact match wins", dir.path("order/x.img"), "lower x"},
        {"else the first variant in byte order", dir.path("ORDER/X.IMG"), "upper X"},
        {"a missing name opens nothing", dir.path("PICS/B.CIF"), "<none>"},
        {"a missing folder opens nothing", dir.path("NOPE/A.CIF"), "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_through_dos(c.name), c.want);
    }
}

TEST(Files, RelativeNamesAreLookedUpFromTheWorkingDirectory)
{
    temp_dir dir;
    dir.write_text("sub/file.txt", "here");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.root().c_str()), 0);
    EXPECT_EQ(read_through_dos("SUB\\FILE.TXT"), "here");
    EXPECT_EQ(dos_find_existing("Sub/File.TXT"), "sub/file.txt");
    // The existing folder takes its spelling from the disk, while the last part, which need not
    // exist yet, keeps the case it was given.
    EXPECT_EQ(dos_path_for_new("SUB/NEW.PCX"), "sub/NEW.PCX");
    EXPECT_EQ(dos_path_for_new("NEW.PCX"), "NEW.PCX");
    // Later tests in this process would otherwise resolve relative names from this folder.
    ASSERT_EQ(chdir(old), 0);
}

TEST(Files, OnlyRegularFilesAreOpened)
{
    temp_dir dir;
    ASSERT_EQ(mkdir(dir.path("folder.img").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.path("fifo.img").c_str(), 0644), 0);
    EXPECT_EQ(dos_fopen_read(dir.path("FOLDER.IMG").c_str(), "rb"), nullptr);
    // A FIFO with no writer would block an ordinary open; it must not.
    EXPECT_EQ(dos_fopen_read(dir.path("fifo.img").c_str(), "rb"), nullptr);
    // An ordinary open for writing waits for a reader in the same way, so a hang here is a failure
    // as well.
    EXPECT_EQ(dos_fopen_write(dir.path("fifo.img").c_str(), "wb"), nullptr);
    EXPECT_EQ(dos_fopen_read("", "rb"), nullptr);
}

boolean write_text(FILE* f, const char* text)
{
    return file_write(f, text, std::strlen(text));
}

TEST(Files, ReplaceKeepsTheMatchedNameAndItsMode)
{
    temp_dir dir;
    dir.write_text("old.cif", "old contents");
    // 0640 is neither 0644, the usual mode of a new file under umask 022, nor 0600, that of
    // mkstemp, so finding it afterwards shows that the mode was carried over.
    ASSERT_EQ(chmod(dir.path("old.cif").c_str(), 0640), 0);
    EXPECT_EQ(replace_file(name_policy::dos, dir.path("OLD.CIF").c_str(), [](FILE* f) { return write_text(f, "new"); }).ok(), true);
    EXPECT_EQ(dir.read_text("old.cif"), "new");
    EXPECT_FALSE(dir.exists("OLD.CIF"));
    struct stat st {};
    ASSERT_EQ(stat(dir.path("old.cif").c_str(), &st), 0);
    // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"old.cif"});
}

TEST(Files, ANewFileTakesItsNameAsGivenInTheMatchedFolder)
{
    temp_dir dir;
    ASSERT_EQ(mkdir(dir.path("out").c_str(), 0755), 0);
    EXPECT_TRUE(replace_file(name_policy::dos, dir.path("OUT/P1.PCX").c_str(), [](FILE* f) { return write_text(f, "x"); }).ok());
    EXPECT_EQ(dir.list("out"), std::vector<std::string>{"P1.PCX"});
    // A missing folder cannot be created into, and says so.
    const file_outcome missing =
        replace_file(name_policy::dos, dir.path("NONE/P.PCX").c_str(), [](FILE* f) { return write_text(f, "x"); });
    EXPECT_FALSE(missing.ok());
    // Set here, where no file could be started, but clear in the late failures tested below.
    EXPECT_TRUE(missing.nothing_made);
    EXPECT_EQ(missing.error.code, ENOENT);
}

// Failing versions of the late calls, each closing what it was given.
int failing_close(FILE* f)
{
    std::fclose(f);
    // Set after fclose, which may change errno itself.
    errno = ENOSPC;
    return EOF;
}
int failing_flush(FILE*) { errno = ENOSPC; return EOF; }
int failing_sync(int) { errno = EIO; return -1; }
int failing_rename(const char*, const char*) { errno = EXDEV; return -1; }
size_t failing_write(const void*, size_t, size_t, FILE*) { errno = ENOSPC; return 0; }

TEST(Files, AnyLateFailureLeavesTheOldFileAndNoTemporaryFile)
{
    struct failure_case { const char* what; file_ops ops; };
    // Each case names one operation, and the others take the default values of file_ops, so the
    // cases fail at different steps of the same replacement.
    const failure_case cases[] = {
        {"a write fails", {.write = failing_write}},
        {"the flush fails", {.flush = failing_flush}},
        {"the fsync fails", {.sync = failing_sync}},
        {"the close fails", {.close = failing_close}},
        {"the rename fails", {.rename = failing_rename}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write_text("keep.img", "precious");
        set_file_ops(&c.ops);
        const file_outcome replaced = replace_file(name_policy::dos, dir.path("keep.img").c_str(),
                                                   [](FILE* f) { return write_text(f, "replacement"); });
        // Reset before any expectation runs, so that nothing later meets the failing operation or
        // a pointer into cases, which ends with this test.
        set_file_ops(nullptr);
        EXPECT_FALSE(replaced.ok());
        EXPECT_FALSE(replaced.nothing_made);
        EXPECT_FALSE(replaced.error.what.empty()) << "the reason reaches the caller";
        EXPECT_EQ(dir.read_text("keep.img"), "precious");
        EXPECT_EQ(dir.list(), std::vector<std::string>{"keep.img"});
    }
}

TEST(Files, AWriterThatGivesUpChangesNothing)
{
    temp_dir dir;
    dir.write_text("keep.img", "precious");
    EXPECT_EQ(replace_file(name_policy::dos, dir.path("keep.img").c_str(), [](FILE* f) {
                  // The result is dropped on purpose: the FALSE below is what gives up, after
                  // bytes have already been written.
                  write_text(f, "half");
                  return FALSE;
              }).ok(),
              false);
    EXPECT_EQ(dir.read_text("keep.img"), "precious");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"keep.img"});
}

TEST(Files, AFolderIsNeverReplaced)
{
    temp_dir dir;
    ASSERT_EQ(mkdir(dir.path("target.img").c_str(), 0755), 0);
    EXPECT_EQ(replace_file(name_policy::dos, dir.path("target.img").c_str(), [](FILE* f) { return write_text(f, "x"); }).ok(), false);
    struct stat st {};
    ASSERT_EQ(stat(dir.path("target.img").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
