// No temporary file outlives the run: while one is being written its name is
// kept where a signal handler can reach it, and every way out that can run code
// (the ending signals, the fatal report's exit hooks) removes it.
#include <signal.h>
#include <unistd.h>
#include <cstring>
#include "platform/process/ending_signals.h"
#include "platform/process/exit_hooks.h"
#include "platform/files/files_internal.h"

namespace {

// Written only with the ending signals blocked; read by the signal handler.
char held_path[PATH_MAX + 1] = {};
volatile sig_atomic_t holding = 0;

void remove_held_temporary()
{
    if (holding) {
        unlink(held_path);
        holding = 0;
    }
}

}  // namespace

namespace files_detail {

void prepare_for_writes()
{
    // A size limit (ulimit -f) then fails the write with EFBIG, which is reported.
    signal(SIGXFSZ, SIG_IGN);
    // Checked at every write: a handler someone else put in since is kept as the
    // one to run after ours.
    on_ending_signal(remove_held_temporary);
}

void hold_temporary(const char* path)
{
    const size_t length = std::strlen(path);
    if (length >= sizeof held_path)
        return;  // longer than any path the system accepts: mkostemp has failed already
    std::memcpy(held_path, path, length + 1);
    holding = 1;
    add_exit_hook(remove_held_temporary);
}

void let_go_temporary()
{
    const ending_signals_blocked blocked;
    holding = 0;
    remove_exit_hook(remove_held_temporary);
}

}  // namespace files_detail
