/*
 * Starts helper programs with a chosen environment, folder and set of descriptors, and reaps them
 * by process id. spawn does the fork and exec, and its caller keeps the id in a spawned_child,
 * whose destructor kills whatever has not been waited for. start_xvfb and x_output build on this:
 * each makes a pipe, gives the write end to the child, closes its own copy and reads the answer.
 */
#include "support/spawned_process.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    // With PATH unset nothing is found, and empty entries are skipped.
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::vector<std::string> environment_with(const std::map<std::string, std::string>& changes)
{
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Only the first '=' divides, so "A=b=c" is the variable A with the value "b=c".
        const size_t eq = entry.find('=');
        if (eq != std::string::npos)
            all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value.empty())
            all.erase(name);
        else
            all[name] = value;
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : all)
        out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> exec_pointers(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

std::string read_to_end(int fd)
{
    std::string text;
    char chunk[4096];
    // Stops at end of file and equally at an error, which includes a non-blocking descriptor with
    // nothing to read. On a pipe, the caller must first close its own write end, or the end never
    // comes.
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    close(fd);
    return text;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds patience,
                std::chrono::milliseconds step)
{
    const auto give_up = std::chrono::steady_clock::now() + patience;
    // The condition is asked before the clock is looked at, so it is tried at least once, and once
    // more after the last sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

pid_t spawn(const std::vector<std::string>& args, const std::string& folder, const std::vector<std::string>& env,
            const spawn_fds& fds)
{
    std::vector<std::string> argv_strings = args, env_strings = env;
    std::vector<char*> argv = exec_pointers(argv_strings), envp = exec_pointers(env_strings);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(fds.in >= 0 ? fds.in : null_fd, 0);
        dup2(fds.out >= 0 ? fds.out : null_fd, 1);
        dup2(fds.err >= 0 ? fds.err : null_fd, 2);
        if (fds.fd3 >= 0)
            dup2(fds.fd3, 3);
        // Pipe ends inherited from the test must not live on in the child, or a reader elsewhere
        // would wait for an end of file that does not come.
        for (int fd = fds.fd3 >= 0 ? 4 : 3; fd < 256; ++fd)
            close(fd);
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

void spawned_child::stop()
{
    // The check matters because kill with -1 would signal every process it may reach. Resetting
    // pid makes a second call, such as the destructor's, do nothing.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

std::optional<int> spawned_child::wait_status(int seconds)
{
    std::optional<int> status;
    eventually(
        [&] {
            int s = 0;
            if (waitpid(pid, &s, WNOHANG) != pid)
                return false;
            // waitpid has reaped the process, so its id may be given to another one; forgetting it
            // keeps stop() from killing a stranger.
            pid = -1;
            status = s;
            return true;
        },
        std::chrono::seconds(seconds), std::chrono::milliseconds(50));
    return status;
}

std::optional<int> spawned_child::wait_exit(int seconds)
{
    const std::optional<int> status = wait_status(seconds);
    if (!status)
        return std::nullopt;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::string start_xvfb(spawned_child& xvfb, const std::string& folder, const std::string& screen,
                       const std::string& fbdir)
{
    int ready[2];
    if (pipe(ready) != 0)
        return "";
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"};
    if (!fbdir.empty())
        args.insert(args.end(), {"-fbdir", fbdir});
    xvfb.pid = spawn(args, folder, environment_with({}), {.fd3 = ready[1]});
    // If Xvfb dies early, this was the last other write end, so the read below ends at once
    // instead of waiting out the poll.
    close(ready[1]);
    std::string number;
    pollfd pfd{ready[0], POLLIN, 0};
    char ch = 0;
    // Waits up to ten seconds for each byte and stops at the newline: "12\n" becomes the display
    // ":12".
    while (poll(&pfd, 1, 10000) > 0 && read(ready[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    close(ready[0]);
    return number.empty() ? "" : ":" + number;
}

std::string x_output(const std::vector<std::string>& args, const std::string& display)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    spawned_child c;
    c.pid = spawn(args, ".", environment_with({{"DISPLAY", display}, {"FENVIEW_SNAPSHOT", ""}}), {.out = out[1]});
    close(out[1]);
    // Reading first lets the client print more than a pipe holds. One still running after the 20
    // seconds is killed when `c` goes out of scope.
    const std::string text = read_to_end(out[0]);
    c.wait_status(20);
    return text;
}
