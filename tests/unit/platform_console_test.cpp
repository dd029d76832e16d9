// The console: key decoding, cursor tracking, and the console probe run on a
// pipe, on a file and under a pseudo-terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "platform/key_decoder.h"
#include "platform/text_cursor.h"
#include "support/temp_dir.h"
#include "util/genutil.h"

extern char** environ;

namespace {

using codes = std::vector<int>;

// How long a child may take before a test gives up on it: a guard against a
// hang, generous enough for a loaded machine and the sanitizer build.
constexpr auto patience = std::chrono::seconds(30);

// ---------------------------------------------------------------- key decoder

codes decode(bool terminal, const std::string& bytes, bool then_timeout)
{
    key_decoder decoder(terminal);
    codes out;
    auto take = [&out](const key_codes& k) {
        for (int i = 0; i < k.count; ++i)
            out.push_back(k.code[i]);
    };
    for (char c : bytes)
        take(decoder.feed(static_cast<uint8_t>(c)));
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
    codes want;
};

TEST(KeyDecoder, TerminalSequences)
{
    const decode_case cases[] = {
        {"up", "\x1b[A", false, {0, SCAN_UP}},
        {"down", "\x1b[B", false, {0, SCAN_DOWN}},
        {"right", "\x1b[C", false, {0, SCAN_RIGHT}},
        {"left", "\x1b[D", false, {0, SCAN_LEFT}},
        {"home and end", "\x1b[H\x1b[F", false, {0, SCAN_HOME, 0, SCAN_END}},
        {"cursor keys in application mode", "\x1bOA\x1bOD", false, {0, SCAN_UP, 0, SCAN_LEFT}},
        {"up with Ctrl held", "\x1b[1;5A", false, {0, SCAN_UP}},
        {"F1 to F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", false, {0, 59, 0, 60, 0, 61, 0, 62}},
        {"F1 as CSI 11~", "\x1b[11~", false, {0, 59}},
        {"F5", "\x1b[15~", false, {0, 63}},
        {"F6 after the gap at 16", "\x1b[17~", false, {0, 64}},
        {"F10", "\x1b[21~", false, {0, 68}},
        {"F1 and F5 of the Linux console", "\x1b[[A\x1b[[E", false, {0, 59, 0, 63}},
        {"Ins, Del, PgUp, PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", false,
         {0, SCAN_INS, 0, SCAN_DEL, 0, SCAN_PGUP, 0, SCAN_PGDN}},
        {"Home and End as 1~ and 4~", "\x1b[1~\x1b[4~", false, {0, SCAN_HOME, 0, SCAN_END}},
        {"Del with Shift held", "\x1b[3;2~", false, {0, SCAN_DEL}},
        {"lone Esc, nothing after it", "\x1b", true, {27}},
        {"two lone Esc", "\x1b\x1b", true, {27, 27}},
        {"Esc typed just before a letter", "\x1bx", false, {27, 'x'}},
        {"Esc then '[' by hand", "\x1b[", true, {27, '['}},
        {"sequence cut off after its number", "\x1b[1", true, {}},
        {"unknown CSI swallowed whole", "\x1b[200~x", false, {'x'}},
        {"F11 has no PC code", "\x1b[23~y", false, {'y'}},
        {"mouse report swallowed", "\x1b[<0;12;5Mz", false, {'z'}},
        {"Shift-Tab swallowed", "\x1b[Zq", false, {'q'}},
        {"broken sequence gives way to Enter", "\x1b[1\r", false, {13}},
        {"keypad Enter and digit in application mode", "\x1bOM\x1bOp", false, {13, '0'}},
        {"DEL is Backspace", "\x7f", false, {8}},
        {"BS is Backspace", "\x08", false, {8}},
        {"Ctrl-@ is the PC's extended 3", std::string(1, '\0'), false, {0, 3}},
        {"CR LF counts once", "\r\n", false, {13}},
        {"LF alone is Enter", "\n", false, {13}},
        {"two CR are two Enters", "\r\r", false, {13, 13}},
        {"bytes above 127 as they are", "\xe9", false, {0xe9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(true, c.bytes, c.then_timeout), c.want);
    }
}

TEST(KeyDecoder, PipeBytesAsTheyStand)
{
    const decode_case cases[] = {
        {"escape sequence not decoded", "\x1b[A", false, {27, '[', 'A'}},
        {"DEL stays 127", "\x7f", false, {127}},
        {"NUL stays 0", std::string(1, '\0'), false, {0}},
        {"CR LF counts once", "a\r\nb", false, {'a', 13, 'b'}},
        {"LF LF are two Enters", "\n\n", false, {13, 13}},
        {"CR, CR LF, LF are three Enters", "\r\r\n\n", false, {13, 13, 13}},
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

// ---------------------------------------------------------------- probe on a pipe or file

struct probe_result {
    int status = -1;  // exit status, -1 when it did not exit
    int signal = 0;
    std::string out;
    std::string err;
};

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The probe's environment: no window, no snapshots.
std::vector<std::string> probe_environment()
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("FENVIEW_", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("FENVIEW_SCREEN=none");
    return env;
}

std::vector<std::string> probe_arguments(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{CONSOLE_PROBE};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

int wait_with_patience(pid_t pid)
{
    const auto give_up = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the probe did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
}

enum class input_kind { pipe, file };

probe_result run_probe(const std::vector<std::string>& args, const std::string& keys,
                       input_kind kind = input_kind::pipe)
{
    temp_dir dir;
    int in_fd = -1;
    if (kind == input_kind::file) {
        dir.write_text("keys", keys);
        in_fd = open(dir.path("keys").c_str(), O_RDONLY);
    } else {
        int p[2];
        if (pipe(p) != 0)
            return {};
        // The keys of a test fit in the pipe's buffer, so they go in whole first.
        if (write(p[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            ADD_FAILURE() << "could not fill the pipe";
        close(p[1]);
        in_fd = p[0];
    }
    const int out_fd = open(dir.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(dir.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto argv_strings = probe_arguments(args);
    auto env_strings = probe_environment();
    auto argv = pointers(argv_strings);
    auto envp = pointers(env_strings);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(in_fd);
    close(out_fd);
    close(err_fd);
    const int status = wait_with_patience(pid);
    probe_result r;
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    r.out = dir.read_text("out");
    r.err = dir.read_text("err");
    return r;
}

// The key codes the probe printed after its "ready" line.
codes printed_codes(const std::string& output)
{
    codes out;
    std::istringstream lines(output);
    std::string line;
    bool ready = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!ready) {
            ready = line.find("ready ") != std::string::npos;
            continue;
        }
        char* end = nullptr;
        const long value = std::strtol(line.c_str(), &end, 10);
        if (line.empty() || *end != '\0')
            break;
        out.push_back(static_cast<int>(value));
    }
    return out;
}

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
    const probe_result r = run_probe({"keys", "4", "screen"}, "y\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(printed_codes(r.out), (codes{'y', 13, 27, 27}));
}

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
    const probe_result r = run_probe(
        {"output", "text:abc", "goto:10,5", "text:xy", "hide", "show", "clear", "text:a\nb",
         "goto:0,3", "goto:81,1", "goto:80,26", "goto:80,25", "textmode"},
        "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "abcxya\nb");  // no screen control bytes in a file
    EXPECT_EQ(r.err, "4,1\n10,5\n12,5\n12,5\n12,5\n1,1\n2,2\n2,2\n2,2\n2,2\n80,25\n1,1\n");
}

TEST(ConsoleOutput, SanitizeLeavesTextAloneOffATerminal)
{
    const probe_result r = run_probe({"sanitize", "a\x01" "b\x7f" "c"}, "");
    EXPECT_EQ(r.out, "a\x01" "b\x7f" "c");
}

// ---------------------------------------------------------------- under a pseudo-terminal

bool is_raw(const termios& t)
{
    return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO) && (t.c_lflag & ISIG);
}

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

bool eventually(const std::function<bool()>& condition)
{
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The probe with a pseudo-terminal as its controlling terminal and its standard
// input, output and error. We keep the terminal's own side open too, so that its
// settings can be read while the probe runs and after it has ended.
class pty_probe {
public:
    // `typed_ahead` is typed before the probe starts, while the terminal is cooked.
    explicit pty_probe(const std::vector<std::string>& args, const std::string& typed_ahead = "")
    {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        tcgetattr(slave_, &initial_);
        type(typed_ahead);
        auto argv_strings = probe_arguments(args);
        auto env_strings = probe_environment();
        auto argv = pointers(argv_strings);
        auto envp = pointers(env_strings);
        const int slave_for_child = dup(slave_);
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);
            close(slave_);
            if (login_tty(slave_for_child) != 0)
                _exit(126);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(slave_for_child);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    ~pty_probe()
    {
        if (in_job())
            kill(job_pid_, SIGKILL);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
        if (slave_ >= 0)
            close(slave_);
    }

    pty_probe(const pty_probe&) = delete;
    pty_probe& operator=(const pty_probe&) = delete;

    void type(const std::string& keys)
    {
        if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            ADD_FAILURE() << "typing failed";
    }

    bool output_shows(const std::string& text)
    {
        return eventually([&] {
            drain();
            return output_.find(text) != std::string::npos;
        });
    }

    // The probe says "ready PID" before its first key read.
    bool ready()
    {
        if (!output_shows("ready "))
            return false;
        if (!output_shows("\n"))
            return false;
        job_pid_ = std::atoi(output_.c_str() + output_.find("ready ") + 6);
        return true;
    }

    bool codes_arrive(size_t count)
    {
        return eventually([&] {
            drain();
            return printed_codes(output_).size() >= count;
        });
    }

    termios settings() const
    {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    const termios& initial() const { return initial_; }
    bool becomes_raw()
    {
        return eventually([&] { return is_raw(settings()); });
    }
    bool is_restored() const { return same_settings(settings(), initial_); }

    // Waits for the probe to end and returns its wait status.
    int finish()
    {
        const int status = wait_with_patience(pid_);
        // A job left behind when the probe had to be killed goes too.
        if (in_job() && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            kill(job_pid_, SIGKILL);
        pid_ = -1;
        job_pid_ = -1;
        drain();
        return status;
    }

    const std::string& output() const { return output_; }
    pid_t job_pid() const { return job_pid_; }

    // The job has really stopped (not just put the terminal back on its way).
    bool job_stops() const
    {
        return eventually([&] {
            std::ifstream stat("/proc/" + std::to_string(job_pid_) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const size_t name_end = text.rfind(')');
            return name_end != std::string::npos && text.size() > name_end + 2 && text[name_end + 2] == 'T';
        });
    }

private:
    // "job" runs the keys in a process of its own under the probe.
    bool in_job() const { return job_pid_ > 0 && pid_ > 0 && job_pid_ != pid_; }

    void drain()
    {
        char chunk[4096];
        for (;;) {
            const ssize_t n = read(master_, chunk, sizeof chunk);
            if (n <= 0)
                return;
            output_.append(chunk, static_cast<size_t>(n));
        }
    }

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    pid_t job_pid_ = -1;
    termios initial_{};
    std::string output_;
};

TEST(ConsoleTerminal, RawWhileKeysAreReadAndRestoredAtTheEnd)
{
    pty_probe probe({"keys", "0", "quit=113"});
    ASSERT_FALSE(is_raw(probe.initial())) << "a new terminal starts cooked";
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(probe.becomes_raw());
    probe.type("z");
    ASSERT_TRUE(probe.codes_arrive(1));
    EXPECT_TRUE(is_raw(probe.settings())) << "still raw while the next key is awaited";
    EXPECT_EQ(probe.output().find('z'), std::string::npos) << "the key was echoed";
    probe.type("q");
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
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_TRUE(probe.is_restored());
    const std::string& out = probe.output();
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
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
    EXPECT_TRUE(probe.is_restored());
}

TEST(ConsoleTerminal, CtrlZGivesTheTerminalBackUntilContinued)
{
    pty_probe probe({"keys", "0", "quit=113", "job"});
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(probe.becomes_raw());
    probe.type("\x1a");
    ASSERT_TRUE(probe.job_stops());
    EXPECT_TRUE(probe.is_restored()) << "stopped in raw mode";
    kill(probe.job_pid(), SIGCONT);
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
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(probe.becomes_raw());
    probe.type("ab\x1b[A\x1bOP\r\n\x7f\x1b[21~\x1b[3~\x08" "zq");
    probe.finish();
    EXPECT_EQ(printed_codes(probe.output()),
              (codes{'x', 'y', 'a', 'b', 0, SCAN_UP, 0, 59, 13, 8, 0, 68, 0, SCAN_DEL, 8, 'z', 'q'}));
}

TEST(ConsoleTerminal, LoneEscIsNotTheStartOfASequence)
{
    pty_probe probe({"keys", "0", "quit=113"});
    ASSERT_TRUE(probe.ready());
    ASSERT_TRUE(probe.becomes_raw());
    probe.type("\x1b");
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
    EXPECT_NE(probe.output().find("> ab\b \bc"), std::string::npos);
    EXPECT_NE(probe.output().find("TRUE [ac]"), std::string::npos);
    EXPECT_EQ(probe.output().find("c d"), std::string::npos) << "the dropped rest was echoed";
    EXPECT_TRUE(probe.is_restored());
}

TEST(ConsoleTerminal, ScreenControlAndSanitizing)
{
    pty_probe output({"output", "clear", "goto:10,5", "text:ab", "hide", "show", "textmode"});
    output.finish();
    const std::string& out = output.output();
    for (const char* sequence : {"\x1b[2J\x1b[H", "\x1b[5;10H", "\x1b[?25l", "\x1b[?25h",
                                 "\x1b[0m\x1b[2J\x1b[H\x1b[?25h"}) {
        SCOPED_TRACE(sequence + 1);
        EXPECT_NE(out.find(sequence), std::string::npos);
    }

    pty_probe sanitize({"sanitize", "a\x01" "b\x7f" "c\x1b[2J"});
    sanitize.finish();
    EXPECT_NE(sanitize.output().find("a?b?c?[2J"), std::string::npos);
}

}  // namespace
