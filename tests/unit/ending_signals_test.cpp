// The one list of signals that end the run, and what every one of them undoes:
// the terminal put back (raw mode off, cursor shown) and the temporary file of a
// write in progress removed, the run then ended by that very signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <cstring>
#include <string>
#include <vector>
#include "console_probe_harness.h"
#include "platform/process/ending_signals.h"

namespace {

TEST(EndingSignals, AreInterruptTerminateHangUpQuitAndABrokenPipe)
{
    const std::vector<int> list(ending_signals().begin(), ending_signals().end());
    EXPECT_EQ(list, (std::vector<int>{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}));
}

TEST(EndingSignals, EachPutsTheTerminalBackAndRemovesTheTemporaryFile)
{
    for (const int sig : ending_signals()) {
        SCOPED_TRACE(strsignal(sig));
        temp_dir dir;
        dir.write_text("T.CIF", "old");
        pty_probe probe({"keys", "0", "hide", "temporary=" + dir.path("T.CIF")});
        ASSERT_TRUE(probe.ready());
        ASSERT_TRUE(probe.becomes_raw());
        ASSERT_EQ(dir.list("").size(), 2u) << "the temporary file is there while the keys are read";
        kill(probe.job_pid(), sig);
        const int status = probe.finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_TRUE(probe.is_restored());
        const std::string& out = probe.output();
        const size_t hidden = out.rfind("\x1b[?25l");
        ASSERT_NE(hidden, std::string::npos);
        EXPECT_NE(out.find("\x1b[?25h", hidden), std::string::npos) << "the cursor stayed hidden";
        EXPECT_EQ(dir.list(""), (std::vector<std::string>{"T.CIF"})) << "no temporary file is left";
        EXPECT_EQ(dir.read_text("T.CIF"), "old");
    }
}

// A handler someone else put in place of ours runs after our work, and the
// run still ends by the signal.
volatile sig_atomic_t theirs_ran = 0;
void their_handler(int) { theirs_ran = 1; }
volatile sig_atomic_t our_work_ran = 0;
void our_work() { our_work_ran = 1; }

TEST(EndingSignals, AForeignHandlerRunsAfterTheWork)
{
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGTERM, SIG_DFL);
        on_ending_signal(our_work);
        signal(SIGTERM, their_handler);  // put in after ours: kept, ours back on top
        watch_ending_signals();
        raise(SIGTERM);
        _exit(our_work_ran && theirs_ran ? 0 : 1);
    }
    EXPECT_EQ(wait_with_patience(pid), 0) << "the work and their handler both ran, theirs did not end the run";
}

TEST(EndingSignals, ASignalIgnoredAtTheStartStaysIgnored)
{
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGHUP, SIG_IGN);
        on_ending_signal(our_work);
        raise(SIGHUP);
        struct sigaction now {};
        sigaction(SIGHUP, nullptr, &now);
        _exit(now.sa_handler == SIG_IGN && !our_work_ran ? 0 : 1);
    }
    EXPECT_EQ(wait_with_patience(pid), 0);
}

}  // namespace
