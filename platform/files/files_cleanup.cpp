// No temporary file outlives the run: while one is being written its name is
// kept where a signal handler can reach it, and every way out that can run code
// (the ending signals, the fatal report's exit hooks) removes it.
#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include "platform/process/ending_signals.h"
#include "platform/process/exit_hooks.h"
#include "platform/files/files_internal.h"

namespace {

// One slot for each temporary file being written at once (export writes on
// several threads). A slot is claimed by its `state` (free -> filling), its path
// written, then marked held; the handler removes only held ones. The atomics are
// lock-free, so the signal handler may use them.
constexpr int slot_count = 64;
constexpr int slot_free = 0, slot_filling = 1, slot_held = 2;
struct temporary_slot {
    std::atomic<int> state{slot_free};
    char path[PATH_MAX + 1] = {};
};
temporary_slot slots[slot_count];
static_assert(std::atomic<int>::is_always_lock_free);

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

}  // namespace files_detail
