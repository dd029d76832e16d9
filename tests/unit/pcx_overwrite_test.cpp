/*
 * Exercises the question asked before a PCX file is replaced, and the saving built on it, mostly
 * by feeding keys to a child process and comparing its exit status, its console text and the files
 * left behind. overwrite() only decides: it returns whether to write and leaves the chosen name in
 * the caller's buffer. save_pcx_asking() acts on such a decision, taking its questions from
 * pcx_questions() or from a pair of functions handed to it.
 */
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "driver/questions.h"
#include "pictures/fen_picture.h"
#include "driver/pcx_files.h"
#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "pictures_test_util.h"
#include "support/child_process.h"

namespace {

using namespace pictures_test;

// The question starts with a line break and ends without one, so transcripts are joined with
// nothing between: question_old + save_as + "TWO.PCX" + question_two is one continuous text.
const std::string question_old = "\nFile OLD.PCX already exists. Overwrite? [y/n]?";
const std::string question_two = "\nFile TWO.PCX already exists. Overwrite? [y/n]?";
const std::string save_as = "\nSave Image as: ";

struct overwrite_case {
    const char* what;
    boolean screen;          // the graphics form (display set)
    std::string keys;
    boolean want_result;
    std::string want_name;   // the name left in the buffer
    std::string want_out;    // the console transcript; off a terminal a typed word shows once it is read
};

// OLD.PCX and TWO.PCX exist; the question starts with OLD.PCX.
TEST(PcxOverwrite, AnswersAndNewNames)
{
    // Keys are used up in order. In "NTWO.PCX\nY", N refuses OLD.PCX, the word up to the line end
    // becomes the name, and since TWO.PCX exists too, Y answers a second question. The console
    // form takes 13 characters of a name, the screen form 15. Cancelling while a name is typed
    // leaves OLD.PCX in the buffer; cancelling at the second question leaves the name just typed.
    // Keys with a 0 byte inside need an explicit length, or the string would end there.
    const overwrite_case cases[] = {
        {"Y writes to the name", FALSE, "y", TRUE, "OLD.PCX", question_old},
        {"other keys are ignored until Y", FALSE, "x1 \tY", TRUE, "OLD.PCX", question_old},
        {"Esc cancels", FALSE, "\x1b", FALSE, "OLD.PCX", question_old},
        {"the end of input cancels", FALSE, "", FALSE, "OLD.PCX", question_old},
        {"N and a new name", FALSE, "nNEW.PCX\n", TRUE, "NEW.PCX", question_old + save_as + "NEW.PCX"},
        {"N and another existing name: asked again for it", FALSE, "NTWO.PCX\nY", TRUE, "TWO.PCX",
         question_old + save_as + "TWO.PCX" + question_two},
        {"Esc at the second question cancels", FALSE, "NTWO.PCX\n\x1b", FALSE, "TWO.PCX",
         question_old + save_as + "TWO.PCX" + question_two},
        {"N and the end of input cancels", FALSE, "N", FALSE, "OLD.PCX", question_old + save_as},
        {"at most 13 characters of the typed word", FALSE, "NABCDEFGHIJKLMNOP\n", TRUE, "ABCDEFGHIJKLM",
         question_old + save_as + "ABCDEFGHIJKLM"},
        {"screen: Y", TRUE, "Y", TRUE, "OLD.PCX", ""},
        {"screen: a name typed with a backspace", TRUE, "nAB\bC\r", TRUE, "AC", ""},
        {"screen: a 16th printable key is ignored", TRUE, "NABCDEFGHIJKLMNOPQ\r", TRUE, "ABCDEFGHIJKLMNO", ""},
        {"screen: other keys are ignored", TRUE, "N\tA\x01\r", TRUE, "A", ""},
        {"screen: a 0 byte from a pipe is a key of its own, and the next byte too", TRUE,
         std::string("NA\0KB\r", 6), TRUE, "AKB", ""},
        {"a 0 byte from a pipe never swallows the answer after it", FALSE, std::string("\0N\0XY.PCX\r", 11),  // NOLINT(bugprone-string-constructor): the closing 0 too
         TRUE, "XY.PCX", question_old + save_as + "XY.PCX"},
        {"screen: backspace on an empty name", TRUE, "N\b\bX\r", TRUE, "X", ""},
        {"screen: Esc while typing cancels", TRUE, "NAB\x1b", FALSE, "OLD.PCX", ""},
        {"screen: another existing name is asked about", TRUE, "NTWO.PCX\rn\x1b", FALSE, "TWO.PCX", ""},
        {"screen: Enter at once gives an empty name, which does not exist", TRUE, "N\r", TRUE, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("OLD.PCX", {1});
        dir.write("TWO.PCX", {2});
        // The child changes its own copy of the name, which this process cannot see, so the result
        // travels back through a file.
        const std::string name_file = dir.path(".name");
        const child_result r = run_in_child(c.keys, [&] {
            run_settings flags;
            flags.display = c.screen;
            char name[NAME_SIZE] = "OLD.PCX";
            const boolean result = overwrite(flags, name, sizeof name);
            FILE* f = std::fopen(name_file.c_str(), "wb");
            std::fputs(name, f);
            std::fclose(f);
            return int{result};
        }, {.folder = dir.root()});
        EXPECT_EQ(r.status, int{c.want_result});
        EXPECT_EQ(dir.read_text(".name"), c.want_name);
        EXPECT_EQ(r.out, c.want_out);
        // Even after Y the old byte is still there, because overwrite() does no writing itself.
        EXPECT_EQ(dir.read("OLD.PCX"), std::vector<uint8_t>{1});
    }
}

// Reports that nothing was written and sets ENOSPC, whose text, "No space left on device", ends
// the expected message.
size_t failing_write(const void*, size_t, size_t, FILE*) { errno = ENOSPC; return 0; }

TEST(PcxOverwrite, SavePcxAsksBeforeItReplaces)
{
    struct save_case {
        const char* what;
        std::string keys;
        bool failing_writes;
        std::vector<uint8_t> want_old;  // OLD.PCX afterwards; empty: our picture
        bool want_new;                  // NEW.PCX holds our picture
        std::string want_out;
    };
    const std::vector<uint8_t> old{0xAA, 0xBB};
    // In the failing case Y is accepted and the write then fails, yet OLD.PCX must still hold 0xAA
    // 0xBB: the old file may not be given up before the new one is complete.
    const save_case cases[] = {
        {"Esc writes nothing", "\x1b", false, old, false, question_old},
        {"Y replaces the file", "Y", false, {}, false, question_old},
        {"N writes under the new name and leaves the old file", "NNEW.PCX\n", false, old, true,
         question_old + save_as + "NEW.PCX"},
        {"a failing write after Y keeps the old file and says so", "Y", true, old, false,
         question_old + "\nCould not write OLD.PCX! Any earlier file of that name is unchanged.\nNo space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        temp_dir expected;
        dir.write("OLD.PCX", old);
        // 0xC9 has both top bits set, which marks a repeat count in run-coded PCX data, so such a
        // pixel cannot be stored there as a bare byte.
        const std::vector<uint8_t> pixels{1, 2, 3, 0xC9, 0xC9, 5};
        const std::vector<uint8_t> pal(pal_buffer_bytes, 7);
        {
            // The same picture written where nothing is in the way.
            FEN_PICTURE pic;
            set_picture(pic, 0, 0, 3, 2, pixels);
            pic.save_pcx(expected.path("P.PCX").c_str(), pal.data());
            pic.destroy();
        }
        const child_result r = run_in_child(c.keys, [&] {
            run_settings flags;
            flags.display = FALSE;
            // The failing write is put in place inside the child, so the files this process writes
            // itself are not affected.
            file_ops ops;
            ops.write = failing_write;
            if (c.failing_writes)
                set_file_ops(&ops);
            FEN_PICTURE pic;
            set_picture(pic, 0, 0, 3, 2, pixels);
            save_pcx_asking(pic, "OLD.PCX", pal.data(), pcx_questions(flags));
            return 0;  // the caller goes on
        }, {.folder = dir.root()});
        // The child gets to status 0 by returning from save_pcx_asking, so neither a cancelled
        // question nor a failed write may end the run.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.want_out);
        const std::vector<uint8_t> ours = expected.read("P.PCX");
        EXPECT_EQ(dir.read("OLD.PCX"), c.want_old.empty() ? ours : c.want_old);
        EXPECT_EQ(dir.exists("NEW.PCX"), c.want_new);
        if (c.want_new) {
            EXPECT_EQ(dir.read("NEW.PCX"), ours);
        }
    }
}

// Runs in this process with no keys prepared, since no question may come up. OTHER.PCX shows that
// a different file in the folder does not count.
TEST(PcxOverwrite, ANameThatDoesNotExistIsNotAskedAbout)
{
    run_settings flags;
    flags.display = FALSE;
    temp_dir dir;
    dir.write("OTHER.PCX", {1});
    std::string name = dir.path("NEW.PCX");
    // A full path may be longer than NAME_SIZE, so the buffer is sized to the path. The range copy
    // leaves out the closing 0, which is added by hand.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    testing::internal::CaptureStdout();
    EXPECT_EQ(overwrite(flags, buffer.data(), buffer.size()), TRUE);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::string(buffer.data()), name);
}

// Whether a name is taken is not whether it can be read: a folder, a file nobody
// may read and a link to nothing all take the name, and the question is asked.
TEST(PcxOverwrite, ANameTakenByAnythingIsAskedAbout)
{
    struct taken_case {
        const char* what;
        std::function<void(const temp_dir&)> take;
    };
    // Trying to open the name for reading would miss the last two: mode 0200 lets the owner write
    // but not read, and the link leads to a target that is absent.
    const taken_case cases[] = {
        {"a folder", [](const temp_dir& dir) { dir.write("SUB.PCX/inside", {1}); }},
        {"a file that cannot be read",
         [](const temp_dir& dir) {
             dir.write("SUB.PCX", {1});
             chmod(dir.path("SUB.PCX").c_str(), 0200);
         }},
        {"a link to nothing",
         [](const temp_dir& dir) { ASSERT_EQ(symlink("gone.pcx", dir.path("SUB.PCX").c_str()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        c.take(dir);
        // Esc is the one key given, so FALSE is the expected result and the transcript shows
        // whether the question came up.
        const child_result r = run_in_child("\x1b", [&] {
            run_settings flags;
            flags.display = FALSE;
            char name[NAME_SIZE] = "SUB.PCX";
            return int{overwrite(flags, name, sizeof name)};
        }, {.folder = dir.root()});
        EXPECT_EQ(r.status, 0) << "Esc at the question";
        EXPECT_EQ(r.out, "\nFile SUB.PCX already exists. Overwrite? [y/n]?");
    }
}

}  // namespace

namespace {

// The writer asks only the questions it is handed: with ones that take new names
// only and tell nothing, a file in the way is kept and nothing is printed.
boolean only_new_files(char* filename, size_t) { return as_boolean(!dos_name_taken(filename)); }
// Drops both texts, so whatever the writer reports through it leaves the transcript empty.
void say_nothing(const char*, const char*) {}

TEST(PcxOverwrite, TheQuestionsGivenAreTheOnesAsked)
{
    temp_dir dir;
    const std::vector<uint8_t> old{0xAA, 0xBB};
    dir.write("OLD.PCX", old);
    const std::vector<uint8_t> pal(pal_buffer_bytes, 7);
    // Y is offered as input on purpose: if the console question were asked after all, it would be
    // accepted and OLD.PCX would lose its two bytes.
    const child_result r = run_in_child("Y", [&] {
        const pcx_write_questions quiet{only_new_files, say_nothing};
        FEN_PICTURE pic;
        set_picture(pic, 0, 0, 3, 2, {1, 2, 3, 4, 5, 6});
        // only_new_files answers FALSE for OLD.PCX, which exists, and TRUE for NEW.PCX, so the
        // same picture is refused once and then written.
        save_pcx_asking(pic, "OLD.PCX", pal.data(), quiet);
        save_pcx_asking(pic, "NEW.PCX", pal.data(), quiet);
        return 0;
    }, {.folder = dir.root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("OLD.PCX"), old);
    EXPECT_TRUE(dir.exists("NEW.PCX"));
}

}  // namespace
