// No temporary file outlives the run: while one is being written its name is
// kept where a signal handler can reach it, and every way out that can run code
// (the ending signals, the fatal report's exit hooks) removes it. A run killed
// outright (SIGKILL, a power cut) runs no code: what it leaves is removed by the
// next run that writes into that folder, once it is sure no one writes it still.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include "platform/process/ending_signals.h"
#include "platform/process/exit_hooks.h"
#include "platform/files/files_internal.h"

namespace {

// One slot for each temporary file being written at once (export writes on
// several threads). A slot is claimed by its `state` (free -> filling), its path
// written, then marked held; the handler removes only held ones. The atomics are
// lock-free, so the signal handler may use them.
// The states sit together, apart from the paths: a look at every slot (at every
// exit) then touches one page of memory, not one a slot.
constexpr int slot_count = 64;
constexpr int slot_free = 0, slot_filling = 1, slot_held = 2;
std::atomic<int> slot_states[slot_count];  // constant-initialised to slot_free
char slot_paths[slot_count][PATH_MAX + 1];
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(slot_free == 0);

void remove_held_temporary()
{
    for (int i = 0; i < slot_count; ++i) {
        int held = slot_held;
        if (slot_states[i].compare_exchange_strong(held, slot_filling)) {
            unlink(slot_paths[i]);
            slot_states[i].store(slot_free);
        }
    }
}

// When this run began: a temporary file written since may be another live run's.
const timespec run_started = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

bool before_run(const timespec& t)
{
    return t.tv_sec < run_started.tv_sec || (t.tv_sec == run_started.tv_sec && t.tv_nsec < run_started.tv_nsec);
}

// ".fenview-" and the six letters or digits mkostemp puts in place of XXXXXX.
bool is_temporary_name(const char* name)
{
    constexpr char prefix[] = ".fenview-";
    constexpr size_t prefix_length = sizeof prefix - 1;
    if (std::strncmp(name, prefix, prefix_length) != 0 || std::strlen(name) != prefix_length + 6)
        return false;
    for (const char* c = name + prefix_length; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')))
            return false;
    return true;
}

// Removes the temporary file `name` of the open folder when it is a regular file
// last written before this run and no process holds its lock (its writer holds
// one for as long as it lives).
void remove_if_stale(int folder_fd, const char* name)
{
    struct stat seen {};
    if (fstatat(folder_fd, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode) ||
        !before_run(seen.st_mtim))
        return;
    const int fd = openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;  // not ours to judge
    struct stat held {};
    // Locked, then asked again: the name must still be this file, and still old.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && held.st_dev == seen.st_dev &&
        held.st_ino == seen.st_ino && before_run(held.st_mtim)) {
        struct stat now {};
        if (fstatat(folder_fd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == held.st_dev &&
            now.st_ino == held.st_ino)
            unlinkat(folder_fd, name, 0);
    }
    close(fd);
}

std::mutex cleaned_lock;
std::set<std::string> cleaned_folders;

}  // namespace

namespace files_detail {

void remove_stale_temporaries(const std::string& folder)
{
    {
        const std::lock_guard<std::mutex> hold(cleaned_lock);
        if (!cleaned_folders.insert(folder).second)
            return;
    }
    // Usually none: the folder is opened only when there are some. An unreadable
    // folder has none; the write that follows says what is wrong with it.
    const std::vector<std::string> temporaries = names_in_folder(folder, is_temporary_name);
    if (temporaries.empty())
        return;
    const int folder_fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0)
        return;
    for (const std::string& name : temporaries)
        remove_if_stale(folder_fd, name.c_str());
    close(folder_fd);
}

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
    if (length >= sizeof slot_paths[0])
        return -1;  // longer than any path the system accepts: mkostemp has failed already
    for (int i = 0; i < slot_count; ++i) {
        int free = slot_free;
        if (!slot_states[i].compare_exchange_strong(free, slot_filling))
            continue;
        std::memcpy(slot_paths[i], path, length + 1);
        slot_states[i].store(slot_held);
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
    slot_states[slot].compare_exchange_strong(held, slot_free);
}

}  // namespace files_detail
