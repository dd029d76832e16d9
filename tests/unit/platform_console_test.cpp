// The console: key decoding, cursor tracking, and the console probe run on a
// pipe, on a file and under a pseudo-terminal.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "console_probe_harness.h"
#include "platform/console/key_decoder.h"
#include "platform/console/text_cursor.h"
#include "util/genutil.h"

// Failures name the key, not its bytes.
void PrintTo(const key_event& key, std::ostream* out)
{
    *out << (key.special() ? "special " : "key ") << (key.special() ? key.scan : key.code)
         << (key.input_ended ? " (end of input)" : "");
}
namespace {

// ---------------------------------------------------------------- key decoder

using keys = std::vector<key_event>;

// The two shorthands build expected events: k for a key with a character code, special for one
// known by its scan code.
constexpr key_event k(int code) { return plain_key(code); }
constexpr key_event special(int scan) { return special_key(scan); }

keys decode(bool terminal, const std::string& bytes, bool then_timeout)
{
    // A new decoder for each call, so a half-read sequence or a pending CR cannot leak from one
    // case into the next.
    key_decoder decoder(terminal);
    keys out;
    // One byte can complete no key, one key or several: after Esc, the x of "\x1bx" must give both
    // 27 and 'x'.
    auto take = [&out](const decoded_keys& d) {
        for (int i = 0; i < d.count; ++i)
            out.push_back(d.key[i]);
    };
    // The cast keeps bytes above 127 positive where char is signed, so 0xe9 arrives as 233.
    for (char c : bytes)
        take(decoder.feed(static_cast<uint8_t>(c)));
    // Without a timeout the decoder must have settled everything by the last byte. Otherwise a
    // case could pass while a key is still held back.
    if (then_timeout)
        take(decoder.timeout());
    else
        EXPECT_FALSE(decoder.waiting()) << "the decoder still waits for bytes";
    return out;
}

struct decode_case {
    const char* what;
    std::string bytes;
    bool then_timeout;  // no further byte comes in time
    keys want;  // one event per key press
};

// In terminal mode escape sequences become single keys, and unknown but complete ones vanish
// without spilling their bytes as typed text. The ordinary key after such a sequence shows where
// the swallowing stops.
TEST(KeyDecoder, TerminalSequences)
{
    // The F-key numbers have a gap, so one offset does not fit them all: 11 + 48 = 59 and 15 + 48
    // = 63, but 17 + 47 = 64 and 21 + 47 = 68. On a timeout, Esc and '[' alone count as typed
    // keys, whereas a sequence that already has a digit is dropped. A CR inside a sequence drops
    // what came before it but still counts as Enter.
    const decode_case cases[] = {
        {"up", "\x1b[A", false, {special(SCAN_UP)}},
        {"down", "\x1b[B", false, {special(SCAN_DOWN)}},
        {"right", "\x1b[C", false, {special(SCAN_RIGHT)}},
        {"left", "\x1b[D", false, {special(SCAN_LEFT)}},
        {"home and end", "\x1b[H\x1b[F", false, {special(SCAN_HOME), special(SCAN_END)}},
        {"cursor keys in application mode", "\x1bOA\x1bOD", false, {special(SCAN_UP), special(SCAN_LEFT)}},
        {"up with Ctrl held", "\x1b[1;5A", false, {special(SCAN_UP)}},
        {"F1 to F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", false, {special(59), special(60), special(61), special(62)}},
        {"F1 as CSI 11~", "\x1b[11~", false, {special(59)}},
        {"F5", "\x1b[15~", false, {special(63)}},
        {"F6 after the gap at 16", "\x1b[17~", false, {special(64)}},
        {"F10", "\x1b[21~", false, {special(68)}},
        {"F1 and F5 of the Linux console", "\x1b[[A\x1b[[E", false, {special(59), special(63)}},
        {"Ins, Del, PgUp, PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", false,
         {special(SCAN_INS), special(SCAN_DEL), special(SCAN_PGUP), special(SCAN_PGDN)}},
        {"Home and End as 1~ and 4~", "\x1b[1~\x1b[4~", false, {special(SCAN_HOME), special(SCAN_END)}},
        {"Del with Shift held", "\x1b[3;2~", false, {special(SCAN_DEL)}},
        {"lone Esc, nothing after it", "\x1b", true, {k(27)}},
        {"two lone Esc", "\x1b\x1b", true, {k(27), k(27)}},
        {"Esc typed just before a letter", "\x1bx", false, {k(27), k('x')}},
        {"Esc then '[' by hand", "\x1b[", true, {k(27), k('[')}},
        {"sequence cut off after its number", "\x1b[1", true, {}},
        {"unknown CSI swallowed whole", "\x1b[200~x", false, {k('x')}},
        {"F11 has no PC code", "\x1b[23~y", false, {k('y')}},
        {"mouse report swallowed", "\x1b[<0;12;5Mz", false, {k('z')}},
        {"Shift-Tab swallowed", "\x1b[Zq", false, {k('q')}},
        {"broken sequence gives way to Enter", "\x1b[1\r", false, {k(13)}},
        {"keypad Enter and digit in application mode", "\x1bOM\x1bOp", false, {k(13), k('0')}},
        {"DEL is Backspace", "\x7f", false, {k(8)}},
        {"BS is Backspace", "\x08", false, {k(8)}},
        {"Ctrl-@ is the PC's extended 3", std::string(1, '\0'), false, {special(3)}},
        {"CR LF counts once", "\r\n", false, {k(13)}},
        {"LF alone is Enter", "\n", false, {k(13)}},
        {"two CR are two Enters", "\r\r", false, {k(13), k(13)}},
        {"bytes above 127 as they are", "\xe9", false, {k(0xe9)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(true, c.bytes, c.then_timeout), c.want);
    }
}

// Off a terminal Esc is complete at once, so no case needs a timeout. Line ends are still folded:
// in "\r\r\n\n" the first LF belongs to the second CR and the last LF stands alone, which makes
// three Enters.
TEST(KeyDecoder, PipeBytesAsTheyStand)
{
    const decode_case cases[] = {
        {"escape sequence not decoded", "\x1b[A", false, {k(27), k('['), k('A')}},
        {"DEL stays 127", "\x7f", false, {k(127)}},
        {"NUL is a key of its own, never the start of a pair", std::string("\0K", 2), false, {k(0), k('K')}},
        {"CR LF counts once", "a\r\nb", false, {k('a'), k(13), k('b')}},
        {"LF LF are two Enters", "\n\n", false, {k(13), k(13)}},
        {"CR, CR LF, LF are three Enters", "\r\r\n\n", false, {k(13), k(13), k(13)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(false, c.bytes, c.then_timeout), c.want);
    }
}

// ---------------------------------------------------------------- cursor tracking

TEST(TextCursor, FollowsWhatWasPrinted)
{
    struct cursor_case {
        const char* what;
        std::string text;
        int column, row;
    };
    // Columns and rows count from 1 on an 80 x 25 screen, and tab stops lie at 9, 17 and so on:
    // "a\tb" goes to 2, then 9, then 10. The 80th character wraps at once instead of waiting for
    // the next. On the bottom row the wrap scrolls, so 81 characters end at column 2 of row 25. Of
    // the two bytes of a UTF-8 character only one moves the cursor.
    const cursor_case cases[] = {
        {"nothing", "", 1, 1},
        {"three letters", "abc", 4, 1},
        {"newline", "abc\n", 1, 2},
        {"carriage return", "abc\rx", 2, 1},
        {"tab from column 1", "\t", 9, 1},
        {"tab from column 9", "abcdefgh\t", 17, 1},
        {"tab from column 2", "a\tb", 10, 1},
        {"backspace", "ab\b", 2, 1},
        {"backspace at column 1", "\b", 1, 1},
        {"79 characters", std::string(79, 'x'), 80, 1},
        {"the 80th character wraps", std::string(80, 'x'), 1, 2},
        {"a tab past column 80 wraps", std::string(79, 'x') + "\t", 1, 2},
        {"the bottom row scrolls", std::string(30, '\n') + "ab", 3, 25},
        {"wrap on the bottom row", std::string(24, '\n') + std::string(81, 'x'), 2, 25},
        {"a bell shows nothing", "\a", 1, 1},
        {"a UTF-8 character is one column", "\xc3\xa9", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        text_cursor cursor;
        cursor.advance(c.text.data(), c.text.size());
        EXPECT_EQ(cursor.column, c.column);
        EXPECT_EQ(cursor.row, c.row);
    }
}


// The probe makes five reads, however short the input, so the trailing 27s are reads past the end.
// In the escape sequence case the first 27 is a real byte and the last two mean end of input. Byte
// 255 must stay apart from the end of input, which would come back as 27.
TEST(ConsoleKeys, FromAPipeOrAFile)
{
    struct key_case {
        const char* what;
        std::string keys;
        codes want;
    };
    const key_case cases[] = {
        {"CR is Enter", "a\rb", {'a', 13, 'b', 27, 27}},
        {"LF is Enter", "a\nb", {'a', 13, 'b', 27, 27}},
        {"CR LF is one Enter", "a\r\nb", {'a', 13, 'b', 27, 27}},
        {"127 stays 127, 8 is Backspace", "\x7f\x08", {127, 8, 27, 27, 27}},
        {"an escape sequence is bytes", "\x1b[A", {27, '[', 'A', 27, 27}},
        {"NUL and 255 as they stand", std::string("\0\xff", 2), {0, 255, 27, 27, 27}},
        {"end of input is Esc on every read", "", {27, 27, 27, 27, 27}},
    };
    for (input_kind kind : {input_kind::pipe, input_kind::file}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (kind == input_kind::pipe ? " (pipe)" : " (file)"));
            const probe_result r = run_probe({"keys", "5"}, c.keys, kind);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(printed_codes(r.out), c.want);
        }
    }
}

TEST(ConsoleKeys, WithTheScreenOpenStandardInputStillCounts)
{
    // Three bytes make two keys, as CR LF is one Enter, so the remaining two of the four reads
    // meet the end of input.
    const probe_result r = run_probe({"keys", "4", "screen"}, "y\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(printed_codes(r.out), (codes{'y', 13, 27, 27}));
}

// Reports go to standard error, so standard output holds just the prompts and the echoed words.
// Off a terminal the echo shows the final word only: "ab", Backspace, "c" prints "ac" with no
// erasing bytes, and a word cancelled by Esc prints nothing.
TEST(ConsoleReadWord, LikeScanfWithTheRestOfTheLineDropped)
{
    struct word_case {
        const char* what;
        std::string keys;
        const char* count;
        const char* max_chars;
        std::string reports;     // on stderr
        std::string transcript;  // on stdout
    };
    // With a limit of 13, "abcdefghijklmnopq" keeps a to m and its last four letters are dropped
    // along with the line. The reader must consume that rest, or it would answer the second
    // question in place of "rest".
    const word_case cases[] = {
        {"one word", "hello\n", "1", "13", "TRUE [hello]\n", "\n> hello"},
        {"white space and empty lines first", "  \n\n \tname\n", "1", "13", "TRUE [name]\n", "\n> name"},
        {"the rest of the line never answers the next question", "first second\nnext\n", "2", "13",
         "TRUE [first]\nTRUE [next]\n", "\n> first\n> next"},
        {"13 characters at most, the rest dropped", "abcdefghijklmnopq\nrest\n", "2", "13",
         "TRUE [abcdefghijklm]\nTRUE [rest]\n", "\n> abcdefghijklm\n> rest"},
        {"CR LF lines", "one\r\ntwo\r\n", "2", "13", "TRUE [one]\nTRUE [two]\n", "\n> one\n> two"},
        {"end of input", "", "2", "13", "FALSE []\nFALSE []\n", "\n> \n> "},
        {"only blanks, then the end", "   \n\n", "1", "13", "FALSE []\n", "\n> "},
        {"a last line without Enter", "abc", "2", "13", "TRUE [abc]\nFALSE []\n", "\n> abc\n> "},
        {"Backspace takes a character back", "ab\x08" "c\n", "1", "13", "TRUE [ac]\n", "\n> ac"},
        {"Esc cancels", "ab\x1b\nnext\n", "2", "13", "FALSE []\nTRUE [next]\n", "\n> \n> next"},
        {"control bytes are ignored", "a\x01\x7f" "b\n", "1", "13", "TRUE [ab]\n", "\n> ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const probe_result r = run_probe({"words", c.count, c.max_chars}, c.keys);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.reports);
        EXPECT_EQ(r.out, c.transcript);
    }
}

TEST(ConsoleOutput, OffATerminalOnlyTheTextAndThePlace)
{
    // A goto names the column first, then the row, and the probe reports the tracked place after
    // every command.
    const probe_result r = run_probe(
        {"output", "text:abc", "goto:10,5", "text:xy", "hide", "show", "clear", "text:a\nb",
         "goto:0,3", "goto:81,1", "goto:80,26", "goto:80,25", "textmode"},
        "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "abcxya\nb");  // no screen control bytes in a file
    // Hiding and showing leave the place at 12,5. The gotos to column 0, column 81 and row 26 are
    // refused and leave it at 2,2, while the corner 80,25 is accepted. Both clear and textmode go
    // back to 1,1.
    EXPECT_EQ(r.err, "4,1\n10,5\n12,5\n12,5\n12,5\n1,1\n2,2\n2,2\n2,2\n2,2\n80,25\n1,1\n");
}

TEST(ConsoleOutput, SanitizeLeavesTextAloneOffATerminal)
{
    // The literals are split because a hex escape takes every hex digit that follows: "\x01b"
    // would be one character, not two.
    const probe_result r = run_probe({"sanitize", "a\x01" "b\x7f" "c"}, "");
    EXPECT_EQ(r.out, "a\x01" "b\x7f" "c");
}


TEST(ConsoleTerminal, RawWhileKeysAreReadAndRestoredAtTheEnd)
{
    // 113 is 'q', the key that ends the probe, as the count of 0 sets no limit here.
    pty_probe probe({"keys", "0", "quit=113"});
    ASSERT_FALSE(is_raw(probe.initial())) << "a new terminal starts cooked";
    ASSERT_TRUE(probe.ready());
    // Typing has to wait for raw mode. In cooked mode the terminal itself would echo the key and
    // hold it until Enter.
    ASSERT_TRUE(probe.becomes_raw());
    probe.type("z");
    // Once the first code is out, the probe has handled z and is on its way to the next read,
    // which is the state the next check needs.
    ASSERT_TRUE(probe.codes_arrive(1));
    EXPECT_TRUE(is_raw(probe.settings())) << "still raw while the next key is awaited";
    // Codes are printed as numbers, so a letter z in the output can come only from an echo.
    EXPECT_EQ(probe.output().find('z'), std::string::npos) << "the key was echoed";
    probe.type("q");
    // The settings are compared only after the probe has ended, since restoring them is part of
    // its exit.
    const int status = probe.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(printed_codes(probe.output()), (codes{'z', 'q'}));
    EXPECT_TRUE(probe.is_restored());
}

TEST(ConsoleTerminal, RestoredAfterBug)
{
    pty_probe probe({"keys", "0", "bug=98"});
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(probe.becomes_raw());
    probe.type("b");
    const int status = probe.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == fatal_exit_status);
    // The terminal must be cooked before the report is printed, not merely by the time the process
    // is gone, so the report itself has to show it.
    EXPECT_NE(probe.output().find("terminal cooked"), std::string::npos) << "raw during the report";
    EXPECT_NE(probe.output().find("BUG: Probe stopped"), std::string::npos);
    EXPECT_NE(probe.output().find("    key 98"), std::string::npos);
    EXPECT_TRUE(probe.is_restored());
}

TEST(ConsoleTerminal, CtrlCInterruptsAndRestoresTerminalAndCursor)
{
    pty_probe probe({"keys", "0", "hide"});
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(probe.becomes_raw());
    probe.type("\x03");
    const int status = probe.finish();
    // The process must die of SIGINT itself, not exit with a status, so that its parent can tell
    // it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_TRUE(probe.is_restored());
    const std::string& out = probe.output();
    // The search for the show sequence starts at the last hide sequence, because one printed
    // earlier would not prove that the cursor came back.
    const size_t hidden = out.rfind("\x1b[?25l");
    ASSERT_NE(hidden, std::string::npos);
    EXPECT_NE(out.find("\x1b[?25h", hidden), std::string::npos) << "the cursor stayed hidden";
}

TEST(ConsoleTerminal, RestoredWhenTheOutputPipeCloses)
{
    pty_probe probe({"keys", "0", "closed_output"});
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(probe.becomes_raw());
    probe.type("a");  // its code goes to the closed pipe
    const int status = probe.finish();
    // Writing to a pipe without a reader raises SIGPIPE. The process still ends by that signal,
    // but only after the terminal is restored.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
    EXPECT_TRUE(probe.is_restored());
}

TEST(ConsoleTerminal, CtrlZGivesTheTerminalBackUntilContinued)
{
    pty_probe probe({"keys", "0", "quit=113", "job"});
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(probe.becomes_raw());
    probe.type("\x1a");
    // The settings mean something only once the job has really stopped, as before that it may
    // still be in raw mode.
    ASSERT_TRUE(probe.job_stops());
    EXPECT_TRUE(probe.is_restored()) << "stopped in raw mode";
    kill(probe.job_pid(), SIGCONT);
    // Stopping gave the terminal back cooked, so the continued job has to turn raw mode on again
    // before more keys are typed.
    ASSERT_TRUE(probe.becomes_raw());
    probe.type("xq");
    const int status = probe.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(printed_codes(probe.output()), (codes{'x', 'q'}));
    EXPECT_TRUE(probe.is_restored());
}

TEST(ConsoleTerminal, KeysTypedFastArriveInOrder)
{
    // Keys typed before the first read are kept when raw mode comes on.
    pty_probe probe({"keys", "0", "quit=113"}, "xy");
    // Switching modes with a flush of pending input, as TCSAFLUSH does, would lose x and y here.
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(probe.becomes_raw());
    probe.type("ab\x1b[A\x1bOP\r\n\x7f\x1b[21~\x1b[3~\x08" "zq");
    probe.finish();
    // Special keys print as two codes, 0 and the scan code, so F10 gives 0, 68. CR LF gives a
    // single 13, and both 0x7f and 0x08 give 8.
    EXPECT_EQ(printed_codes(probe.output()),
              (codes{'x', 'y', 'a', 'b', 0, SCAN_UP, 0, 59, 13, 8, 0, 68, 0, SCAN_DEL, 8, 'z', 'q'}));
}

TEST(ConsoleTerminal, LoneEscIsNotTheStartOfASequence)
{
    pty_probe probe({"keys", "0", "quit=113"});
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(probe.becomes_raw());
    probe.type("\x1b");
    // This wait lets the decoder's timeout run out. If "[A" followed at once, the three bytes
    // would be read as the Up key.
    ASSERT_TRUE(probe.codes_arrive(1)) << "a lone Esc was held back";
    probe.type("[Aq");
    probe.finish();
    EXPECT_EQ(printed_codes(probe.output()), (codes{27, '[', 'A', 'q'}));
}

TEST(ConsoleTerminal, ReadWordEchoesAndTakesBackspace)
{
    pty_probe probe({"words", "1", "13"});
    ASSERT_TRUE(probe.becomes_raw());
    probe.type("ab\x7f" "c d\r");
    probe.finish();
    // The echo rubs out b by stepping back, writing a space and stepping back again. On a terminal
    // byte 0x7f is Backspace, whereas from a pipe it is ignored.
    EXPECT_NE(probe.output().find("> ab\b \bc"), std::string::npos);
    EXPECT_NE(probe.output().find("TRUE [ac]"), std::string::npos);
    // The space after c ends the word, so the d is read up to Enter but never shown.
    EXPECT_EQ(probe.output().find("c d"), std::string::npos) << "the dropped rest was echoed";
    EXPECT_TRUE(probe.is_restored());
}

TEST(ConsoleTerminal, ScreenControlAndSanitizing)
{
    pty_probe output({"output", "clear", "goto:10,5", "text:ab", "hide", "show", "textmode"});
    output.finish();
    const std::string& out = output.output();
    // The escape sequence puts the row first, so goto:10,5 becomes 5;10. Textmode sends its reset,
    // clear, home and show codes as one unbroken string.
    for (const char* sequence : {"\x1b[2J\x1b[H", "\x1b[5;10H", "\x1b[?25l", "\x1b[?25h",
                                 "\x1b[0m\x1b[2J\x1b[H\x1b[?25h"}) {
        // Skips the Esc byte so that the trace text stays printable.
        SCOPED_TRACE(sequence + 1);
        EXPECT_NE(out.find(sequence), std::string::npos);
    }

    pty_probe sanitize({"sanitize", "a\x01" "b\x7f" "c\x1b[2J"});
    sanitize.finish();
    // On a terminal Esc, 0x01 and 0x7f each become '?', which leaves "[2J" as harmless text
    // instead of a screen clear.
    EXPECT_NE(sanitize.output().find("a?b?c?[2J"), std::string::npos);
}

}  // namespace
