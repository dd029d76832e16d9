/*
 * Starts a program on a new pseudo-terminal and plays the person's side of it through the master
 * descriptor. Waiting methods poll a condition, and those that call drain() also collect output
 * and answer attributes questions, so the program can make progress meanwhile. finish() reaps the
 * program and clears pid_, while the slave descriptor kept here leaves the terminal's settings
 * readable afterwards.
 */
#include "support/pty_session.h"
#include "support/spawned_process.h"
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace {

// A guard against a hang, generous for a loaded machine and the sanitizer build.
constexpr auto patience = std::chrono::seconds(30);
constexpr char attributes_question[] = "\x1b[c";

// The leading :: is needed, since this shorter overload hides the shared function of the same
// name.
bool eventually(const std::function<bool()>& condition)
{
    return ::eventually(condition, patience, std::chrono::milliseconds(2));
}

}  // namespace

pty_session::pty_session(const std::vector<std::string>& argv_in, const pty_options& options)
    : attributes_reply_(options.attributes_reply)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_xpixel = static_cast<unsigned short>(options.pixel_width);
    size.ws_ypixel = static_cast<unsigned short>(options.pixel_height);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
        return;
    // Taken before the fork, so the program cannot have changed the settings yet.
    tcgetattr(slave_, &initial_);
    type(options.typed_ahead);
    // The argument and environment arrays are built before the fork, so the child has only
    // descriptors, folder and exec left to deal with.
    std::vector<std::string> argv_strings = argv_in;
    std::vector<std::string> env_strings = environment_with(options.env);
    auto argv = exec_pointers(argv_strings);
    auto envp = exec_pointers(env_strings);
    const int slave_for_child = dup(slave_);
    pid_ = fork();
    if (pid_ == 0) {
        close(master_);
        close(slave_);
        // Makes the slave the controlling terminal and descriptors 0, 1 and 2. Exit codes 126, 125
        // and 127 tell a failure here from one in chdir or execve.
        if (login_tty(slave_for_child) != 0)
            _exit(126);
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
            _exit(125);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(slave_for_child);
    // Non-blocking, so that drain() returns as soon as nothing is waiting instead of hanging on a
    // quiet program.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

pty_session::~pty_session()
{
    // A pid of -1 would make kill address every process it may signal, so a failed start or a
    // finished session must skip this.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
        close(master_);
    if (slave_ >= 0)
        close(slave_);
}

void pty_session::type(const std::string& keys)
{
    if (keys.empty())
        return;
    // A short or refused write would drop keys and leave the test waiting for their effect, so it
    // aborts at once.
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        std::abort();
}

void pty_session::drain()
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0)
            break;
        output_.append(chunk, static_cast<size_t>(n));
    }
    if (attributes_reply_.empty())
        return;
    // Each question gets its answer once, as a terminal gives it.
    size_t questions = 0;
    // Counts over the whole output each time, so a question split between two reads is still
    // found. With three questions seen and one answered, two replies go out.
    for (size_t at = output_.find(attributes_question); at != std::string::npos;
         at = output_.find(attributes_question, at + 1))
        ++questions;
    for (; questions_answered_ < questions; ++questions_answered_)
        type(attributes_reply_);
}

bool pty_session::output_shows(const std::string& text, size_t from)
{
    return eventually([&] {
        drain();
        return output_.size() >= from && output_.find(text, from) != std::string::npos;
    });
}

void pty_session::resize(int columns, int rows, int pixel_width, int pixel_height)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(pixel_width);
    size.ws_ypixel = static_cast<unsigned short>(pixel_height);
    // The kernel sends SIGWINCH to the foreground process group only when the size differs from
    // the current one.
    ioctl(master_, TIOCSWINSZ, &size);
}

void pty_session::signal(int sig)
{
    kill(pid_, sig);
}

termios pty_session::settings() const
{
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

int pty_session::finish()
{
    int status = 0;
    // Draining on each try keeps a program with much left to print from blocking on a full
    // terminal and never ending.
    const bool ended = eventually([&] {
        drain();
        return waitpid(pid_, &status, WNOHANG) == pid_;
    });
    if (!ended) {
        hung_ = true;
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    // Picks up what was written between the last drain and the exit.
    drain();
    return status;
}

pid_t pty_session::child() const
{
    pid_t found = -1;
    eventually([&] {
        // Linux lists here the children started by the program's main thread, separated by spaces;
        // the first number is taken.
        std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
        long first = -1;
        if (children >> first)
            found = static_cast<pid_t>(first);
        return found > 0;
    });
    return found;
}

bool pty_session::stops(pid_t pid)
{
    return eventually([&] {
        drain();
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The state letter follows the name in parentheses, and the name may itself hold a
        // parenthesis, so the last one counts: in "12 (a) b) T 1" the letter two places after it
        // is T.
        const size_t name_end = text.rfind(')');
        return name_end != std::string::npos && text.size() > name_end + 2 && text[name_end + 2] == 'T';
    });
}

const std::string& pty_session::output()
{
    drain();
    return output_;
}

bool same_terminal_settings(const termios& a, const termios& b)
{
    // VMIN and VTIME decide how a non-canonical read returns; the other control characters are not
    // compared.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}
