/*
 * Runs a program in a forked child and collects what it prints, with one poll loop in run_fenview
 * serving its standard input, output and error together so that neither side waits for ever on a
 * full pipe. run_prepared puts a second child around that: the outer child calls `prepare`, then
 * run_fenview, and sends the result back through a pipe as three ints followed by the two texts.
 * What `prepare` changes, such as the user given up in become_nobody_in, therefore ends with that
 * child and never reaches the test process.
 */
#include "support/run_program.h"
#include "support/spawned_process.h"
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <stdexcept>


namespace {

constexpr uid_t nobody_id = 65534;
constexpr gid_t nogroup_id = 65534;
// The child's exit status when `prepare` said no.
constexpr int prepare_failed = 77;

}  // namespace

std::string built_font_path()
{
    return FENVIEW_FONT;
}

run_result run_fenview(const std::string& folder, const std::vector<std::string>& args,
                       const run_options& options)
{
    // A font the test put there itself stays, because existing files are skipped.
    if (options.font_in_folder) {
        std::error_code ec;
        std::filesystem::copy_file(FENVIEW_FONT, folder + "/smalthin.fnt",
                                   std::filesystem::copy_options::skip_existing, ec);
    }

    std::map<std::string, std::string> changes{
        {"FENVIEW_HEAP_LIMIT", ""}, {"FENVIEW_SNAPSHOT", ""}, {"FENVIEW_SCREEN", "none"}};
    // Laid over the defaults above, so a test can set FENVIEW_SNAPSHOT again or choose another
    // FENVIEW_SCREEN.
    for (const auto& [name, value] : options.env)
        changes[name] = value;
    // The environment and arguments are made before the fork, which leaves the child only system
    // calls to make before execve.
    std::vector<std::string> env_strings = environment_with(changes);
    std::vector<char*> envp = exec_pointers(env_strings);

    std::vector<std::string> argv_strings{options.binary.empty() ? std::string(FENVIEW_BINARY) : options.binary};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv = exec_pointers(argv_strings);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe))
        throw std::runtime_error("pipe failed");

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must drop its own copy of in_pipe[1] above all: while it is open, standard
        // input never reaches its end.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // A missing folder and a program that cannot be started both show as status 127. _exit
        // leaves the copied stdio buffers and exit handlers of the test process alone.
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // With the write ends still open here, the reads below would never see the end of the output
    // and each run would last until its deadline.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    // A program may end without reading all its keys; the write then fails with EPIPE instead of
    // killing the test process. The setting stays for the rest of the process.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    int in_fd = in_pipe[1];
    if (options.keys.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        // A blocking write of more keys than the pipe holds could wait for a child that itself
        // waits for its output to be read.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }

    run_result result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    bool out_open = true, err_open = true;
    char chunk[4096];
    // Runs until both outputs are closed. A run past its deadline is killed, so it normally comes
    // back with status -1 and signal SIGKILL.
    while (out_open || err_open) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
        if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        // The 100 ms limit lets the deadline be checked while the program is silent. After EINTR
        // every revents is still 0, so the loop below does nothing.
        if (poll(fds, static_cast<nfds_t>(n), 100) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == in_fd) {
                const ssize_t w = write(in_fd, options.keys.data() + written, options.keys.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                // Closing after the last key is what gives the program its end of input; after a
                // failed write the remaining keys are dropped.
                if (w < 0 || written == options.keys.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            const ssize_t r = read(fds[i].fd, chunk, sizeof chunk);
            if (r <= 0) {
                if (fds[i].fd == out_pipe[0]) out_open = false; else err_open = false;
            } else {
                (fds[i].fd == out_pipe[0] ? result.out : result.err).append(chunk, static_cast<size_t>(r));
            }
        }
    }
    if (in_fd >= 0)
        close(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

int install_build(const std::string& root, const std::string& log, bool stripped)
{
    // The shell gets the paths in single quotes, so they may hold spaces but no single quote.
    const std::string install = "DESTDIR='" + root + "' '" FENVIEW_CMAKE_COMMAND "' --install '" FENVIEW_BUILD_DIR
                                "' --prefix /usr" + (stripped ? " --strip" : "") + " >'" + log + "' 2>&1";
    return std::system(install.c_str());
}

std::optional<run_result> run_prepared(const std::function<bool()>& prepare, const std::string& folder,
                                       const std::vector<std::string>& args, const std::string& keys,
                                       const std::string& binary)
{
    int out_pipe[2];
    if (pipe(out_pipe) != 0)
        return std::nullopt;
    // Text still in the stdio buffers would be copied into the child, which could print it a
    // second time.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out_pipe[0]);
        if (!prepare())
            _exit(prepare_failed);
        run_options options;
        options.keys = keys;
        options.font_in_folder = false;
        options.binary = binary;
        const run_result r = run_fenview(folder, args, options);
        // Only the length of `out` is sent, since `err` is whatever follows it. With 4-byte ints,
        // 5 bytes of `out` and 3 of `err` make 20 bytes: `out` starts at 12 and `err` at 17.
        const int head[3] = {r.status, r.signal, static_cast<int>(r.out.size())};
        if (write(out_pipe[1], head, sizeof head) != sizeof head ||
            write(out_pipe[1], r.out.data(), r.out.size()) != static_cast<ssize_t>(r.out.size()) ||
            write(out_pipe[1], r.err.data(), r.err.size()) != static_cast<ssize_t>(r.err.size()))
            _exit(1);
        _exit(0);
    }
    close(out_pipe[1]);
    // Read to the end before waiting: a child with more output than the pipe holds cannot exit
    // until someone reads it.
    const std::string got = read_to_end(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == prepare_failed)
        return std::nullopt;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    run_result r;
    int head[3] = {};
    // Without a whole header the caller gets the default result, status -1, besides the failure
    // recorded above.
    if (got.size() < sizeof head)
        return r;
    std::memcpy(head, got.data(), sizeof head);
    r.status = head[0];
    r.signal = head[1];
    r.out = got.substr(sizeof head, static_cast<size_t>(head[2]));
    r.err = got.substr(sizeof head + static_cast<size_t>(head[2]));
    return r;
}

bool become_nobody_in(const std::vector<gid_t>& groups)
{
    // The user changes last, because setgroups and setgid need root. A process that is not root
    // skips all three and keeps its groups.
    if (geteuid() == 0 && (setgroups(groups.size(), groups.data()) != 0 || setgid(nogroup_id) != 0 || setuid(nobody_id) != 0))
        return false;
    return geteuid() != 0 && access(FENVIEW_BINARY, X_OK) == 0;
}

bool become_nobody()
{
    return become_nobody_in({});
}
