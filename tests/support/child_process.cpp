/*
 * Forks the test process, runs a callable in the child and hands back its exit code with what it
 * printed. The keys come from a scratch file, so input ends by itself after the last one. Output
 * to a terminal is read before the wait, output to the scratch file after it.
 */
#include "support/child_process.h"
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include "support/temp_dir.h"

namespace {

// Drains the terminal while the child runs, so it never blocks on a full buffer.
std::string read_terminal(int master)
{
    std::string printed;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // Two seconds of silence also end the loop, so a slave side still open elsewhere cannot
        // hold it forever.
        if (poll(&p, 1, 2000) <= 0)
            break;
        char chunk[1024];
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0)
            break;
        printed.append(chunk, static_cast<size_t>(n));
    }
    return printed;
}

}  // namespace

child_result run_in_child(const std::string& keys, const std::function<int()>& body, const child_setup& setup)
{
    temp_dir scratch;
    scratch.write_text("keys", keys);
    const std::string keys_path = scratch.path("keys");
    const std::string out_path = scratch.path("out");
    // Text still buffered at the fork would be copied into the child and could be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(keys_path.c_str(), O_RDONLY);
        const int out = setup.terminal_master >= 0 ? open(ptsname(setup.terminal_master), O_RDWR | O_NOCTTY)
                                                   : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0))
            _exit(100);
        const int code = body();
        // _exit flushes no stdio and runs no destructors, so stdout is flushed by hand and the
        // child's copy of scratch is never torn down.
        std::fflush(stdout);
        _exit(code);
    }
    child_result result;
    if (setup.terminal_master >= 0 && pid > 0)
        result.out = read_terminal(setup.terminal_master);
    int status = 0;
    // Only the low 8 bits of the code arrive: a body returning 256 gives 0.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    if (setup.terminal_master < 0)
        result.out = scratch.read_text("out");
    return result;
}
