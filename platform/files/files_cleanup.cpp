// No temporary file outlives the run: while one is being written its name is
// kept where a signal handler can reach it, and every way out that can run code
// (the ending signals, the fatal report's exit hooks) removes it.
#include <signal.h>
#include <unistd.h>
#include <cstring>
#include "platform/process/exit_hooks.h"
#include "platform/files/files_internal.h"

namespace {

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t max_signal = 64;

// Written only with the ending signals blocked; read by the handler.
char held_path[PATH_MAX + 1] = {};
volatile sig_atomic_t holding = 0;

// The handler each ending signal had before ours, to be run after ours.
struct sigaction previous[max_signal] = {};

void remove_held_temporary()
{
    if (holding) {
        unlink(held_path);
        holding = 0;
    }
}

void on_ending_signal(int sig)
{
    remove_held_temporary();
    const struct sigaction& before = previous[static_cast<size_t>(sig)];
    if ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        // The terminal's own handler: it puts the terminal back and ends the run.
        before.sa_handler(sig);
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns: the run ends as the signal asks (130 for Ctrl-C)
}

void install(int sig)
{
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) != 0)
        return;
    // Ours already, or ignored on purpose (nohup, a background job): left so.
    if ((now.sa_flags & SA_SIGINFO) == 0 && (now.sa_handler == on_ending_signal || now.sa_handler == SIG_IGN))
        return;
    previous[static_cast<size_t>(sig)] = now;
    struct sigaction action {};
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    for (int s : ending_signals)
        sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

}  // namespace

namespace files_detail {

void prepare_for_writes()
{
    // A size limit (ulimit -f) then fails the write with EFBIG, which is reported.
    signal(SIGXFSZ, SIG_IGN);
    // Checked at every write: a handler put in later (the terminal's, once raw mode
    // is on) is kept as the one to run after ours.
    for (int s : ending_signals)
        install(s);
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

ending_signals_blocked::ending_signals_blocked()
{
    sigset_t block;
    sigemptyset(&block);
    for (int s : ending_signals)
        sigaddset(&block, s);
    sigprocmask(SIG_BLOCK, &block, &saved_);
}

ending_signals_blocked::~ending_signals_blocked()
{
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace files_detail
