// No temporary file outlives the run: while one is being written its name is
// kept where a signal handler can reach it, and every way out that can run code
// (the ending signals, the fatal report's exit hooks) removes it.
#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include "platform/process/exit_hooks.h"
#include "platform/files/files_internal.h"

namespace {

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t max_signal = 64;

// One slot for each temporary file being written at once (export writes on
// several threads). A slot is claimed by its `state` (free -> filling), its path
// written, then marked held; the handler removes only held ones. The atomics are
// lock-free, so the handler may read them.
constexpr int slot_count = 64;
constexpr int slot_free = 0, slot_filling = 1, slot_held = 2;
struct temporary_slot {
    std::atomic<int> state{slot_free};
    char path[PATH_MAX + 1] = {};
};
temporary_slot slots[slot_count];
static_assert(std::atomic<int>::is_always_lock_free);

// The handler each ending signal had before ours, to be run after ours.
struct sigaction previous[max_signal] = {};

void remove_held_temporary()
{
    for (temporary_slot& slot : slots) {
        int held = slot_held;
        if (slot.state.compare_exchange_strong(held, slot_filling)) {
            unlink(slot.path);
            slot.state.store(slot_free);
        }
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

int hold_temporary(const char* path)
{
    const size_t length = std::strlen(path);
    if (length >= sizeof slots[0].path)
        return -1;  // longer than any path the system accepts: mkostemp has failed already
    for (int i = 0; i < slot_count; ++i) {
        int free = slot_free;
        if (!slots[i].state.compare_exchange_strong(free, slot_filling))
            continue;
        std::memcpy(slots[i].path, path, length + 1);
        slots[i].state.store(slot_held);
        // Registered again after the exit hooks have run (a test of them); one
        // registration covers every slot, and stays: with nothing held it does nothing.
        static std::mutex hooks_lock;
        const std::lock_guard<std::mutex> hold(hooks_lock);
        add_exit_hook(remove_held_temporary);
        return i;
    }
    return -1;
}

void let_go_temporary(int slot)
{
    if (slot < 0 || slot >= slot_count)
        return;
    const ending_signals_blocked blocked;
    int held = slot_held;
    slots[slot].state.compare_exchange_strong(held, slot_free);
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
