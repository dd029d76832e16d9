#pragma once
// For the probes that run as a shell's job, so that Ctrl-Z can stop them.
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>

// Runs the rest of the program in a foreground process group of its own, with
// this process waiting as a shell would. Returns in the job; this process ends
// with the job's exit status (3: no fork, 4: the job did not exit).
inline void become_job()
{
    const pid_t child = fork();
    if (child < 0)
        std::exit(3);
    if (child == 0) {
        setpgid(0, 0);
        while (tcgetpgrp(STDIN_FILENO) != getpid())
            usleep(1000);
        return;
    }
    setpgid(child, child);
    tcsetpgrp(STDIN_FILENO, child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    std::exit(WIFEXITED(status) ? WEXITSTATUS(status) : 4);
}
