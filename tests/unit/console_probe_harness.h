#pragma once
// Runs the console probe (tests/tools/console_probe.cpp) with its keys on a pipe,
// on a file, or typed at a pseudo-terminal, for the console's tests and those of
// the questions that read its keys.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "support/pty_session.h"
#include "support/spawned_process.h"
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

// The probe's environment: no window, no snapshots.
inline std::map<std::string, std::string> probe_environment_changes()
{
    std::map<std::string, std::string> changes;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("FENVIEW_", 0) == 0)
            changes[entry.substr(0, entry.find('='))] = "";
    }
    changes["FENVIEW_SCREEN"] = "none";
    return changes;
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
    auto env_strings = environment_with(probe_environment_changes());
    auto argv = exec_pointers(argv_strings);
    auto envp = exec_pointers(env_strings);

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

inline bool eventually(const std::function<bool()>& condition)
{
    return ::eventually(condition, patience, std::chrono::milliseconds(2));
}

// The probe with a pseudo-terminal as its controlling terminal and its standard
// input, output and error. We keep the terminal's own side open too, so that its
// settings can be read while the probe runs and after it has ended.
class pty_probe {
public:
    // `typed_ahead` is typed before the probe starts, while the terminal is cooked.
    explicit pty_probe(const std::vector<std::string>& args, const std::string& typed_ahead = "")
        : session_(probe_arguments(args), terminal_options(typed_ahead))
    {
        if (!session_.started())
            ADD_FAILURE() << "no pseudo-terminal";
    }

    ~pty_probe()
    {
        if (in_job())
            kill(job_pid_, SIGKILL);
    }

    pty_probe(const pty_probe&) = delete;
    pty_probe& operator=(const pty_probe&) = delete;

    void type(const std::string& keys) { session_.type(keys); }

    bool output_shows(const std::string& text) { return session_.output_shows(text); }

    // The probe says "ready PID" before its first key read.
    bool ready()
    {
        if (!output_shows("ready "))
            return false;
        if (!output_shows("\n"))
            return false;
        const std::string& out = session_.output();
        job_pid_ = std::atoi(out.c_str() + out.find("ready ") + 6);
        return true;
    }

    bool codes_arrive(size_t count)
    {
        return eventually([&] { return printed_codes(session_.output()).size() >= count; });
    }

    termios settings() const { return session_.settings(); }
    const termios& initial() const { return session_.initial(); }
    bool becomes_raw()
    {
        return eventually([&] { return is_raw(settings()); });
    }
    bool is_restored() const { return same_terminal_settings(settings(), initial()); }

    // Waits for the probe to end and returns its wait status.
    int finish()
    {
        const bool job = in_job();
        const int status = session_.finish();
        if (session_.hung())
            ADD_FAILURE() << "the probe did not end";
        // A job left behind when the probe had to be killed goes too.
        if (job && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            kill(job_pid_, SIGKILL);
        job_pid_ = -1;
        return status;
    }

    const std::string& output() { return session_.output(); }
    pid_t job_pid() const { return job_pid_; }

    // The job has really stopped (not just put the terminal back on its way).
    bool job_stops() { return session_.stops(job_pid_); }

private:
    // The probe's terminal: no size set, as a bare pseudo-terminal has none.
    static pty_options terminal_options(const std::string& typed_ahead)
    {
        pty_options options;
        options.env = probe_environment_changes();
        options.columns = 0;
        options.rows = 0;
        options.typed_ahead = typed_ahead;
        return options;
    }

    // "job" runs the keys in a process of its own under the probe.
    bool in_job() const { return job_pid_ > 0 && session_.pid() > 0 && job_pid_ != session_.pid(); }

    pty_session session_;
    pid_t job_pid_ = -1;
};
