#include <cstdio>
#include "driver/run.h"
#include "platform/exit_hooks.h"

int main(int argc, char** argv)
{
    // The run's records are large (the picture array and the names), so they live
    // outside the stack.
    static run_state state;
    const int status = run(argc, argv, state);
    run_exit_hooks();  // the terminal back as it was, whichever way the run ended
    std::fflush(stdout);
    return status;
}
