#include "support/run_program.h"
#include "support/spawned_process.h"
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <map>
#include <stdexcept>


namespace {

constexpr uid_t nobody_id = 65534;
constexpr gid_t nogroup_id = 65534;
// The child's exit status when `prepare` said no.
constexpr int prepare_failed = 77;

// Copies of the built programs that every user may run, for the runs that give up
// root: the build folder may be where only root can reach it (a clone in /root).
// Made when first asked for, by root before it gives anything up, in one folder of
// the temporary directory that all may enter, and removed when the tests end.
class programs_for_all {
public:
    programs_for_all()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fenview-programs-XXXXXX").string();
        if (mkdtemp(pattern.data()) && chmod(pattern.c_str(), 0755) == 0)
            folder_ = pattern;
    }
    ~programs_for_all()
    {
        std::error_code ec;
        if (!folder_.empty() && getpid() == owner_)
            std::filesystem::remove_all(folder_, ec);
    }
    programs_for_all(const programs_for_all&) = delete;
    programs_for_all& operator=(const programs_for_all&) = delete;

    // The copy of `program`; the program itself when no copy could be made.
    const std::string& copy_of(const std::string& program)
    {
        const auto known = copies_.find(program);
        if (known != copies_.end())
            return known->second;
        std::string copy = program;
        if (!folder_.empty()) {
            // A folder of its own for each, so that the copy keeps the program's name.
            const std::string own = folder_ + "/" + std::to_string(copies_.size());
            const std::string path = own + "/" + std::filesystem::path(program).filename().string();
            std::error_code ec;
            std::filesystem::create_directory(own, ec);
            if (!ec)
                std::filesystem::copy_file(program, path, ec);
            if (!ec && chmod(own.c_str(), 0755) == 0 && chmod(path.c_str(), 0755) == 0)
                copy = path;
        }
        return copies_.emplace(program, copy).first->second;
    }

private:
    pid_t owner_ = getpid();
    std::string folder_;
    std::map<std::string, std::string> copies_;
};

const std::string& program_for_everyone(const std::string& program)
{
    static programs_for_all programs;
    return programs.copy_of(program);
}

}  // namespace

std::string built_font_path()
{
    return FENVIEW_FONT;
}

run_result run_fenview(const std::string& folder, const std::vector<std::string>& args,
                       const run_options& options)
{
    if (options.font_in_folder) {
        std::error_code ec;
        std::filesystem::copy_file(FENVIEW_FONT, folder + "/smalthin.fnt",
                                   std::filesystem::copy_options::skip_existing, ec);
    }

    std::map<std::string, std::string> changes{
        {"FENVIEW_HEAP_LIMIT", ""}, {"FENVIEW_SNAPSHOT", ""}, {"FENVIEW_SCREEN", "none"}};
    for (const auto& [name, value] : options.env)
        changes[name] = value;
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
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    int in_fd = in_pipe[1];
    if (options.keys.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }

    run_result result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    bool out_open = true, err_open = true;
    char chunk[4096];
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
        if (poll(fds, static_cast<nfds_t>(n), 100) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == in_fd) {
                const ssize_t w = write(in_fd, options.keys.data() + written, options.keys.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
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
    const std::string install = "DESTDIR='" + root + "' '" FENVIEW_CMAKE_COMMAND "' --install '" FENVIEW_BUILD_DIR
                                "' --prefix /usr" + (stripped ? " --strip" : "") + " >'" + log + "' 2>&1";
    return std::system(install.c_str());
}

std::optional<run_result> run_prepared(const std::function<bool()>& prepare, const std::string& folder,
                                       const std::vector<std::string>& args, const std::string& keys,
                                       const std::string& binary)
{
    const std::string program = program_for_everyone(binary.empty() ? std::string(FENVIEW_BINARY) : binary);
    int out_pipe[2];
    if (pipe(out_pipe) != 0)
        return std::nullopt;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out_pipe[0]);
        if (!prepare() || access(program.c_str(), X_OK) != 0)
            _exit(prepare_failed);
        run_options options;
        options.keys = keys;
        options.font_in_folder = false;
        options.binary = program;
        const run_result r = run_fenview(folder, args, options);
        const int head[3] = {r.status, r.signal, static_cast<int>(r.out.size())};
        if (write(out_pipe[1], head, sizeof head) != sizeof head ||
            write(out_pipe[1], r.out.data(), r.out.size()) != static_cast<ssize_t>(r.out.size()) ||
            write(out_pipe[1], r.err.data(), r.err.size()) != static_cast<ssize_t>(r.err.size()))
            _exit(1);
        _exit(0);
    }
    close(out_pipe[1]);
    const std::string got = read_to_end(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == prepare_failed)
        return std::nullopt;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    run_result r;
    int head[3] = {};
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
    if (geteuid() == 0 && (setgroups(groups.size(), groups.data()) != 0 || setgid(nogroup_id) != 0 || setuid(nobody_id) != 0))
        return false;
    return geteuid() != 0;
}

bool become_nobody()
{
    return become_nobody_in({});
}
