// The peak resident set of a program against a baseline program, both started
// in turn a few times (wait4's ru_maxrss of each), and what the program holds
// above the baseline as a share of the bytes it is meant to hold:
//
//   peak_memory [-n RUNS] [-i STDIN_FILE] -s HELD_BYTES -b BASELINE -- PROGRAM ARGS...
//
// Prints the program's and the baseline's median peak in MB (10^6 bytes), the
// difference, and the difference divided by HELD_BYTES. Standard input of both
// comes from STDIN_FILE (default /dev/null), their output goes to /dev/null.
// Exits 1 when PROGRAM ever exits other than with status 0 or 1 or is killed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Peak resident set of one run in bytes; -1 when it could not be started or ended abnormally.
double peak_of_one(const std::vector<char*>& argv, const char* input)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    int status = 0;
    rusage usage{};
    const bool reaped = spawned == 0 && wait4(pid, &status, 0, &usage) == pid;
    posix_spawn_file_actions_destroy(&actions);
    if (!reaped || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return static_cast<double>(usage.ru_maxrss) * 1024.0;  // ru_maxrss is in KiB on Linux
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "usage: peak_memory [-n RUNS] [-i STDIN_FILE] -s HELD_BYTES -b BASELINE -- PROGRAM ARGS...\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    double held = 0;
    std::string input = "/dev/null", baseline;
    int i = 1;
    for (; i < argc && std::string(argv[i]) != "--"; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
            usage();
        const char* value = argv[++i];
        if (flag == "-n")
            runs = std::atoi(value);
        else if (flag == "-i")
            input = value;
        else if (flag == "-s")
            held = std::atof(value);
        else if (flag == "-b")
            baseline = value;
        else
            usage();
    }
    if (i + 1 >= argc || baseline.empty() || runs < 1 || held <= 0)
        usage();

    std::vector<char*> program(argv + i + 1, argv + argc);
    program.push_back(nullptr);
    std::vector<char*> base = {baseline.data(), nullptr};

    std::vector<double> program_peaks, base_peaks;
    for (int run = 0; run < runs; ++run) {
        const double p = peak_of_one(program, input.c_str());
        const double b = peak_of_one(base, input.c_str());
        if (p < 0 || b < 0) {
            std::fprintf(stderr, "peak_memory: %s did not run to a normal end\n", p < 0 ? program[0] : base[0]);
            return 1;
        }
        program_peaks.push_back(p);
        base_peaks.push_back(b);
    }
    const double p = median(program_peaks), b = median(base_peaks);
    std::printf("%8.2f MB %8.2f MB %8.2f MB %7.2fx\n", p / 1e6, b / 1e6, (p - b) / 1e6, (p - b) / held);
    return 0;
}
