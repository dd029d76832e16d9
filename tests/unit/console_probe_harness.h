#pragma once
// Runs the console probe (tests/tools/console_probe.cpp) with its keys on a pipe,
// on a file, or typed at a pseudo-terminal, for the console's tests and those of
// the questions that read its keys.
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
#include "support/temp_dir.h"

extern char** environ;

using codes = std::vector<int>;

// How long a child may take before a test gives up on it: a guard against a
// hang, generous enough for a loaded machine and the sanitizer build.
constexpr auto patience = std::chrono::seconds(30);


// ---------------------------------------------------------------- probe on a pipe or file

struct probe_result {
    int status = -1;  // exit status, -1 when it did not exit
    int signal = 0;
    std::string out;
    std::string err;
};

inline std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The probe's environment: no window, no snapshots.
inline std::vector<std::string> probe_environment()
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

inline std::vector<std::string> probe_arguments(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{CONSOLE_PROBE};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

inline int wait_with_patience(pid_t pid)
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

inline probe_result run_probe(const std::vector<std::string>& args, const std::string& keys,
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
inline codes printed_codes(const std::string& output)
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

// ---------------------------------------------------------------- under a pseudo-terminal

inline bool is_raw(const termios& t)
{
    return !(t.c_lflag & ICANON) && !(t.c_lflag & ECHO) && (t.c_lflag & ISIG);
}

inline bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

inline bool eventually(const std::function<bool()>& condition)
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
