// Times whole runs of a program against a baseline program, in the same run:
// each round starts the baseline once and the program once, in turn, so both
// see the same machine. Prints the medians and their ratio.
//
//   run_timer [-n ROUNDS] [-w WARMUP] [-i STDIN_FILE] [-p PREPARE] [-d FOLDER]
//             -b BASELINE [-a BASELINE_ARG]... [-j BASELINE_STDIN] [-D BASELINE_FOLDER]
//             -- PROGRAM ARGS...
//
// Standard input of both comes from STDIN_FILE (default /dev/null; the baseline's
// from BASELINE_STDIN when given), standard output and error go to /dev/null.
// PREPARE, a shell command, runs before each start of either and is not timed.
// Each runs in its folder (default: the working folder). Exits 1 when either ever
// exits other than with status 0 or 1 (the program's two normal statuses) or is
// killed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Wall time of one start, in seconds; -1 when it could not be started or ended abnormally.
double time_one(const std::vector<char*>& argv, const char* input, const std::string& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // After the opens: the input is named from the timer's own folder.
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    int status = 0;
    const bool waited = spawned == 0 && waitpid(pid, &status, 0) == pid;
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: run_timer [-n ROUNDS] [-w WARMUP] [-i STDIN_FILE] [-p PREPARE] [-d FOLDER]\n"
                         "                 -b BASELINE [-a BASELINE_ARG]... [-j BASELINE_STDIN] [-D BASELINE_FOLDER]\n"
                         "                 -- PROGRAM ARGS...\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 200, warmup = 20;
    std::string input = "/dev/null", prepare, baseline, base_input, folder, base_folder;
    std::vector<std::string> base_args;
    int i = 1;
    for (; i < argc && std::string(argv[i]) != "--"; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            usage();
        const char* value = argv[++i];
        if (flag == "-n")
            rounds = std::atoi(value);
        else if (flag == "-w")
            warmup = std::atoi(value);
        else if (flag == "-i")
            input = value;
        else if (flag == "-p")
            prepare = value;
        else if (flag == "-b")
            baseline = value;
        else if (flag == "-a")
            base_args.emplace_back(value);
        else if (flag == "-j")
            base_input = value;
        else if (flag == "-d")
            folder = value;
        else if (flag == "-D")
            base_folder = value;
        else
            usage();
    }
    if (i + 1 >= argc || baseline.empty() || rounds < 1)
        usage();

    std::vector<char*> program(argv + i + 1, argv + argc);
    program.push_back(nullptr);
    std::vector<char*> base = {baseline.data()};
    for (std::string& arg : base_args)
        base.push_back(arg.data());
    base.push_back(nullptr);
    if (base_input.empty())
        base_input = input;

    std::vector<double> program_times, base_times;
    for (int round = 0; round < warmup + rounds; ++round) {
        if (!prepare.empty() && std::system(prepare.c_str()) != 0) {
            std::fprintf(stderr, "run_timer: the preparation failed: %s\n", prepare.c_str());
            return 1;
        }
        const double t = time_one(program, input.c_str(), folder);
        if (!prepare.empty() && std::system(prepare.c_str()) != 0) {
            std::fprintf(stderr, "run_timer: the preparation failed: %s\n", prepare.c_str());
            return 1;
        }
        const double b = time_one(base, base_input.c_str(), base_folder);
        if (t < 0 || b < 0) {
            std::fprintf(stderr, "run_timer: %s did not run to a normal end\n", t < 0 ? program[0] : base[0]);
            return 1;
        }
        if (round >= warmup) {
            program_times.push_back(t);
            base_times.push_back(b);
        }
    }
    const double p = median(program_times), b = median(base_times);
    std::printf("%9.3f ms %9.3f ms %7.2fx\n", p * 1e3, b * 1e3, p / b);
    return 0;
}
