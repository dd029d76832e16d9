#pragma once
// Runs the real fenview binary in a folder, keys on standard input.
#include <sys/types.h>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The program's exit statuses: 0 after a run that reached its closing report (or the
// help text, or a declined /D question), 1 after the fatal report.
constexpr int exit_done = 0;
constexpr int exit_fatal = 1;

struct run_result {
    int status = -1;       // exit status, or -1 when the program did not exit normally
    int signal = 0;        // the signal that ended it, if any
    std::string out;       // everything printed on standard output
    std::string err;       // standard error
};

struct run_options {
    std::string keys;                          // bytes on standard input, then end of input
    std::map<std::string, std::string> env;    // added to FENVIEW_SCREEN=none; "" removes a variable
    int timeout_seconds = 20;
    bool font_in_folder = true;                // copy the built font into the folder first
    std::string binary;                        // the program to run; empty: the built fenview
};

// Runs FENVIEW_BINARY with `args` in `folder`.
run_result run_fenview(const std::string& folder, const std::vector<std::string>& args,
                       const run_options& options = {});

// Runs the built program (or `binary`) as run_fenview does (the font is not
// copied), in a forked child after `prepare` (dropping privileges, a size limit);
// nullopt when `prepare` says it cannot be done here.
std::optional<run_result> run_prepared(const std::function<bool()>& prepare, const std::string& folder,
                                       const std::vector<std::string>& args, const std::string& keys,
                                       const std::string& binary = "");

// For run_prepared: gives up root for the user nobody, in `groups` besides its
// own. False when that fails or nobody cannot run the built program (its folder
// not readable by all).
bool become_nobody_in(const std::vector<gid_t>& groups);
bool become_nobody();

// Installs the build as a package does (prefix /usr) under `root` (DESTDIR),
// what it says into the file `log`; std::system's status (0: installed).
// `stripped`: as install/strip does it.
int install_build(const std::string& root, const std::string& log, bool stripped = false);

// The built font file, to copy into a test folder.
std::string built_font_path();
