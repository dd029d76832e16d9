#pragma once
// The signals that end the run, and what must happen when one comes: the
// terminal put back, the temporary file being written removed. One handler for
// all of them, put in place here and nowhere else; the modules that have
// something to undo register it. The handler runs the registered work, newest
// first, and then the handler it found in its place when that is a function of
// someone else's (which puts its own things back and ends the run), or else ends
// the run as the signal asks (130 for Ctrl-C). A signal ignored when the run
// began (nohup, a background job, a parent that ignores SIGPIPE) stays ignored.
#include <signal.h>
#include <span>

// Ctrl-C, SIGTERM, hang-up, Ctrl-\ and a write into a closed pipe.
std::span<const int> ending_signals();

// Adds the ending signals to `set`.
void add_ending_signals(sigset_t* set);

// Work done when an ending signal comes. It runs inside the signal handler, so
// it makes async-signal-safe calls only, and does nothing when there is nothing
// to undo.
using ending_signal_work = void (*)();

// Registers `work` for the rest of the run (once, however often it is given) and
// watches the ending signals (watch_ending_signals). At most 8 pieces of work.
void on_ending_signal(ending_signal_work work);

// Puts the handler in place for every ending signal neither ignored nor handled
// by it already. A handler that someone else put in since (a library, a test's
// stand-in for one) is kept to run after the work. Cheap: called before every
// write that leaves something to undo.
void watch_ending_signals();

// Blocks the ending signals in this thread while it lives.
class ending_signals_blocked {
public:
    ending_signals_blocked();
    ~ending_signals_blocked();
    ending_signals_blocked(const ending_signals_blocked&) = delete;
    ending_signals_blocked& operator=(const ending_signals_blocked&) = delete;

private:
    sigset_t saved_{};
};
