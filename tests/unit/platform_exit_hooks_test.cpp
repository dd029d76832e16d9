/*
 * Registers hooks that append digits to a shared trace string, so the string shows which hooks ran
 * and in what order.
 */
#include <gtest/gtest.h>
#include <string>
#include "platform/process/exit_hooks.h"

namespace {
std::string trace;
void first() { trace += "1"; }
void second() { trace += "2"; }

TEST(ExitHooks, RunNewestFirstAndOnlyOnce)
{
    trace.clear();
    add_exit_hook(first);
    add_exit_hook(second);
    add_exit_hook(second);  // registered once
    run_exit_hooks();
    EXPECT_EQ(trace, "21");
    run_exit_hooks();
    EXPECT_EQ(trace, "21");

    // Running emptied the list, so second can be registered again.
    add_exit_hook(first);
    add_exit_hook(second);
    remove_exit_hook(first);
    run_exit_hooks();
    EXPECT_EQ(trace, "212");
}
}  // namespace
