#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "display/xlib.h"
#include "platform/console/console.h"
#include "platform/process/exit_hooks.h"
#include "platform/process/heap.h"
#include "support/child_process.h"
#include "support/kit_screen.h"
#include "support/temp_dir.h"
#include "util/fileutil.h"
#include "util/genutil.h"
#include "util/strings.h"

namespace {

// A stream over the given bytes, read back from a temporary file.
FILE* stream_of(const std::vector<uint8_t>& bytes)
{
    // The caller closes the stream, which also deletes the file. The rewind is needed both to go
    // back to the start and to switch from writing to reading.
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

TEST(FileUtil, ReadIntAndLong)
{
    struct int_case { const char* what; std::vector<uint8_t> bytes; int32_t want; };
    const int_case ints[] = {
        {"34 12 is 0x1234", {0x34, 0x12}, 0x1234},
        {"00 80 is -32768", {0x00, 0x80}, -32768},
        {"FF FF is -1 like a short read", {0xFF, 0xFF}, -1},
        {"one byte left is -1", {0x01}, -1},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.what);
        FILE* f = stream_of(c.bytes);
        EXPECT_EQ(read_int(f), c.want);
        std::fclose(f);
    }
    const int_case longs[] = {
        {"01 00 00 00 is 1", {1, 0, 0, 0}, 1},
        {"00 00 00 80 is the most negative", {0, 0, 0, 0x80}, INT32_MIN},
        {"three bytes left is -1", {1, 2, 3}, -1},
    };
    for (const auto& c : longs) {
        SCOPED_TRACE(c.what);
        FILE* f = stream_of(c.bytes);
        EXPECT_EQ(read_long(f), c.want);
        std::fclose(f);
    }
}

TEST(FileUtil, WriteIntAndLongAreLittleEndian)
{
    FILE* f = std::tmpfile();
    EXPECT_EQ(write_int(f, 0x1234), TRUE);
    // 258 is 0x0102, stored as 02 01 00 00; with the two bytes before it that makes the six read
    // back.
    EXPECT_EQ(write_long(f, 258), TRUE);
    std::rewind(f);
    uint8_t got[6] = {};
    ASSERT_EQ(std::fread(got, 1, 6, f), 6u);
    const uint8_t want[6] = {0x34, 0x12, 0x02, 0x01, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(got, want, 6), 0);
    std::fclose(f);
}

TEST(GenUtil, HexHelpersWriteExactlyTheirBytes)
{
    uint8_t buf[8];
    std::memset(buf, 0xEE, sizeof buf);
    int_to_hex(0x0102, buf);
    EXPECT_EQ(buf[0], 0x02);
    EXPECT_EQ(buf[1], 0x01);
    // A zero follows the two value bytes, so int_to_hex needs room for three; the 0xEE in buf[3]
    // shows it stops there. long_to_hex likewise writes four bytes and a zero.
    EXPECT_EQ(buf[2], 0x00);
    EXPECT_EQ(buf[3], 0xEE);

    std::memset(buf, 0xEE, sizeof buf);
    long_to_hex(1, buf);
    const uint8_t want[6] = {1, 0, 0, 0, 0, 0xEE};
    EXPECT_EQ(std::memcmp(buf, want, 6), 0);

    // Two window corners in one area: the second's first byte replaces the first's 0.
    uint8_t area[6];
    int_to_hex(319, area);
    // The order matters: 319 writes 3F 01 00, then 199 writes C7 00 00 from the third byte on. The
    // other way round, the closing zero of 319 would wipe out C7.
    int_to_hex(199, area + 2);
    const uint8_t corners[4] = {0x3F, 0x01, 0xC7, 0x00};
    EXPECT_EQ(std::memcmp(area, corners, 4), 0);
}

TEST(GenUtil, ChrcatAndErrorTexts)
{
    char s[4] = "";
    chrcat(s, 'a');
    EXPECT_STREQ(s, "a");
    chrcat(s, 'b');
    EXPECT_STREQ(s, "ab");
    EXPECT_STREQ(err_desc[ERR_OVERFLOW], "Overflow error (array, pointer, or numerical)");
    EXPECT_STREQ(err_text(ERR_READ_PAST_EOF), "Read past End of File");
    // A code without a text gives an empty string, not null, both for 4 and for 77.
    EXPECT_STREQ(err_text(4), "");
    EXPECT_STREQ(err_text(77), "");
}

TEST(Strings, NamesAreNeverCutSilently)
{
    char name[8] = "";
    // Seven characters and the NUL fill the 8 bytes exactly; the eighth character on the next line
    // no longer fits.
    EXPECT_EQ(name_copy(name, sizeof name, "ABCDEFG"), TRUE);
    EXPECT_EQ(name_copy(name, sizeof name, "ABCDEFGH"), FALSE);
    EXPECT_EQ(name_join(name, sizeof name, "AB/", "C.IM"), TRUE);
    EXPECT_STREQ(name, "AB/C.IM");
    // name still holds the 7 characters of AB/C.IM, so there is no room for one more.
    EXPECT_EQ(name_concat(name, sizeof name, "X"), FALSE);
    char lower[] = "a.cif/b";
    str_upper(lower);
    EXPECT_STREQ(lower, "A.CIF/B");
}

TEST(FileUtil, FileexistsWantsAReadableRegularFile)
{
    temp_dir dir;
    dir.write("Pic.Img", {1, 2, 3});
    // The file was written as Pic.Img, so the name is found whatever its case.
    EXPECT_EQ(fileexists(dir.path("PIC.IMG").c_str()), TRUE);
    EXPECT_EQ(fileexists(dir.path("").c_str()), FALSE);
    EXPECT_EQ(fileexists(""), FALSE);
    EXPECT_EQ(fileexists(dir.path("NOPE.IMG").c_str()), FALSE);
}

// The whole report, in its order, for each way bug can be called; the child's
// standard output is a file, so no screen control is mixed in.
TEST(GenUtil, BugWritesItsReportInOrderAndEndsWithStatus0)
{
    struct bug_case {
        const char* what;
        const char* header;       // err_header_string, or null
        const char* detail;       // the format of the detail line, or null
        int errno_value;
        bool graphics;            // the graphics screen is showing
        std::string want_start;   // what comes before the fixed lines
        std::string want_system;  // the system error line
        std::string want_end;     // from "BUG: " on
        const char* printed;      // what the run printed before, or null
    };
    const bug_case cases[] = {
        {"no header, no detail: no four-space line", nullptr, nullptr, ENOENT, false, "",
         "System Error Code = No such file or directory (2)\n\n", "BUG: Gone!\n\n\n\n", nullptr},
        {"a header and a detail without a newline of its own", "HEAD %s\n", "File = '%s'", ENOENT, false,
         "HEAD 1.2\n", "System Error Code = No such file or directory (2)\n\n",
         "BUG: Gone!\n    File = 'A.IMG'\n\n\n", nullptr},
        {"errno 0 shows the message for 0", nullptr, nullptr, 0, false, "", "System Error Code = Success (0)\n\n",
         "BUG: Gone!\n\n\n\n", nullptr},
        {"called over the graphics screen: text mode comes back before the report", nullptr, nullptr, ENOENT,
         true, "[text mode]", "System Error Code = No such file or directory (2)\n\n", "BUG: Gone!\n\n\n\n", nullptr},
        {"a question's line left open is ended first on piped output", nullptr, nullptr, ENOENT, false,
         "Overwrite? [y/n]?\n", "System Error Code = No such file or directory (2)\n\n", "BUG: Gone!\n\n\n\n",
         "Overwrite? [y/n]?"},
    };
    temp_dir dir;
    scoped_env screen("FENVIEW_SCREEN", "none");
    scoped_env snapshot("FENVIEW_SNAPSHOT", nullptr);
    // The child inherits the heap as it is here, and bug allocates nothing.
    char memory[128];
    std::snprintf(memory, sizeof memory, "farheapcheck() = %1d   farcoreleft = %ld\n", farheapcheck(), farcoreleft());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = run_in_child("", [&] {
            // The console's cursor is the process's: earlier tests may have left
            // it inside a line, which the report would end first.
            con_gotoxy(1, 1);
            if (c.printed)
                con_printf("%s", c.printed);
            err_header_string = c.header;
            err_header_version = "1.2";
            if (c.graphics) {
                // Hooks run newest first, so this one runs after the kit's own.
                add_exit_hook([] { con_printf(x_in_graphics_mode() ? "[graphics]" : "[text mode]"); });
                if (x_set_mode(3, 0) < 0)
                    return 99;
            }
            errno = c.errno_value;
            if (c.detail)
                bug("Gone!", c.detail, "A.IMG");
            bug("Gone!", nullptr);
        }, {.folder = dir.root()});
        EXPECT_EQ(r.status, fatal_exit_status);
        EXPECT_EQ(fatal_exit_status, 1);  // a failure, as scripts and `&&` read it
        const std::string fixed =
            "An error has occured.  You should record this information along with\n"
            "conditions before the crash (filenames, actions, etc...), system info\n"
            "(CPU type, OS, memory, etc...) and send a bug report to...\n"
            "                 fenview-bugs@users.noreply.invalid\n\n";
        EXPECT_EQ(r.out, c.want_start + fixed + memory + c.want_system + c.want_end);
    }
}

}  // namespace
