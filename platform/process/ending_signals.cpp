#include "platform/process/ending_signals.h"
#include <pthread.h>
#include <array>
#include <cstddef>
#include <mutex>

namespace {

constexpr std::array<int, 5> signal_list = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

constexpr size_t max_work = 8;
// Written with the ending signals blocked, an entry before the count that shows it.
ending_signal_work work[max_work] = {};
volatile sig_atomic_t work_count = 0;

// The handler each ending signal had before ours, to run after the work.
struct sigaction previous[signal_list.size()] = {};

std::mutex installing;  // threads that write files watch the signals at once

bool is_function(const struct sigaction& a)
{
    return (a.sa_flags & SA_SIGINFO) == 0 && a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN;
}

void on_signal(int sig)
{
    for (sig_atomic_t i = work_count; i > 0; --i)
        work[i - 1]();
    for (size_t i = 0; i < signal_list.size(); ++i) {
        if (signal_list[i] == sig && is_function(previous[i])) {
            previous[i].sa_handler(sig);
            return;
        }
    }
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns: the run ends as the signal asks
}

void watch(size_t i)
{
    const int sig = signal_list[i];
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) != 0)
        return;
    // Ours already, or ignored on purpose: left so.
    if ((now.sa_flags & SA_SIGINFO) == 0 && (now.sa_handler == on_signal || now.sa_handler == SIG_IGN))
        return;
    previous[i] = now;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    add_ending_signals(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTSTP);  // not stopped halfway through putting things back
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

}  // namespace

std::span<const int> ending_signals() { return signal_list; }

void add_ending_signals(sigset_t* set)
{
    for (const int sig : signal_list)
        sigaddset(set, sig);
}

void watch_ending_signals()
{
    const ending_signals_blocked blocked;
    const std::lock_guard lock(installing);
    for (size_t i = 0; i < signal_list.size(); ++i)
        watch(i);
}

void on_ending_signal(ending_signal_work w)
{
    {
        const ending_signals_blocked blocked;
        const std::lock_guard lock(installing);
        bool known = false;
        for (sig_atomic_t i = 0; i < work_count; ++i)
            known = known || work[i] == w;
        if (!known && static_cast<size_t>(work_count) < max_work) {
            work[work_count] = w;
            work_count = work_count + 1;
        }
    }
    watch_ending_signals();
}

ending_signals_blocked::ending_signals_blocked()
{
    sigset_t block;
    sigemptyset(&block);
    add_ending_signals(&block);
    pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

ending_signals_blocked::~ending_signals_blocked()
{
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}
