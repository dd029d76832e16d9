#include <cerrno>
#include <cstdio>
#include <cstring>
#include "driver/run.h"
#include "platform/files/files.h"
#include "platform/process/exit_hooks.h"

namespace {

// Output that never arrived (a full disk under `fenview A.CIF /N > list.txt`) makes
// the run a failure, as a script testing its status must learn. A reader that went
// away (a pipe into head) has all it wanted: no word about it.
int with_output_written(int status)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    if (errno != EPIPE)
        std::fprintf(stderr, "fenview: could not write the output%s%s\n", errno != 0 ? ": " : "",
                     errno != 0 ? std::strerror(errno) : "");
    return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv)
{
    // The run's records are large (the picture array and the names), so they live
    // outside the stack; their initial value is a constant, which the compiler
    // lays out itself, so a run does not spend its start clearing 40 KB that the
    // system hands over cleared. (Not `constinit`: with libstdc++ 12 clang cannot
    // prove a std::string member constant, though GCC does.)
    static run_state state;
    // One run asks for many names in the same folder (options, fenview.cfg, the
    // palette, the font, the output): each folder is read once.
    remember_folder_names(true);
    const int status = run(argc, argv, state);
    run_exit_hooks();  // the terminal back as it was, whichever way the run ended
    return with_output_written(status);
}
