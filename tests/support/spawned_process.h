#pragma once
// Starting other programs from a test: the environment a child gets, programs
// started by fork and exec with chosen descriptors and ended by their id, and the
// private X server the window tests show their windows on.
#include <sys/types.h>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// `program` is an executable file in a folder of PATH.
bool on_path(const std::string& program);

// This process's environment as "NAME=value" strings, with `changes` made: a
// value replaces the variable, "" removes it.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes);

// The null-ended array of pointers into `strings` that exec wants; valid while
// `strings` lives unchanged.
std::vector<char*> exec_pointers(std::vector<std::string>& strings);

// What `fd` gives until its end (a non-blocking one: until nothing more is
// there); `fd` is closed after.
std::string read_to_end(int fd);

// Asks `condition` again every `step` until it holds; false once `patience` has
// passed without it. A guard against a hang, not a measure of time.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience,
                std::chrono::milliseconds step);

// The descriptors a spawned program gets as its 0, 1 and 2 (-1: /dev/null) and
// as its 3 (-1: none).
struct spawn_fds {
    int in = -1;
    int out = -1;
    int err = -1;
    int fd3 = -1;
};

// Starts `args` (looked up in PATH) in `folder` with exactly the environment
// `env`; every other descriptor of this process is closed in it.
pid_t spawn(const std::vector<std::string>& args, const std::string& folder, const std::vector<std::string>& env,
            const spawn_fds& fds);

// A process we started, ended by its id when the test is done with it.
struct spawned_child {
    pid_t pid = -1;
    spawned_child() = default;
    spawned_child(const spawned_child&) = delete;
    spawned_child& operator=(const spawned_child&) = delete;
    ~spawned_child() { stop(); }
    void stop();
    // The wait status once it has ended within `seconds`; nullopt otherwise.
    std::optional<int> wait_status(int seconds);
    // The exit status once it has ended within `seconds` (-1 when it did not
    // exit normally); nullopt otherwise.
    std::optional<int> wait_exit(int seconds);
};

// Starts a private X server of `screen` (such as "1280x1024x24") in `folder`,
// keeping its screen in `fbdir` when one is given; the display it picked itself
// and said when it was ready, or "" when it did not start.
std::string start_xvfb(spawned_child& xvfb, const std::string& folder, const std::string& screen,
                       const std::string& fbdir = "");

// What an X client prints on `display`, run to its end.
std::string x_output(const std::vector<std::string>& args, const std::string& display);
