#pragma once
// The commands of fenpix, each in a file of its own; main.cpp reads the options.
// Each returns the exit status: 0 done, 1 something failed (said on standard error).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include "fenpix/game_files.h"
#include "pictures/colour_match.h"
#include "pictures/printable_name.h"

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

struct ls_options {
    std::vector<std::string> paths;
    bool json = false;
};
int run_ls(const ls_options& options);

struct export_options {
    std::vector<std::string> paths;
    std::string out_dir;
    std::string format = "png";
    int scale = 1;
    unsigned jobs = 0;  // 0: every core
    std::optional<std::filesystem::path> palette;
    bool force = false;  // replace output files edited since an earlier export
};
int run_export(const export_options& options);

struct import_options {
    std::string dir;          // a folder made by export, or
    std::string picture;      // one picture file
    std::string target;       // and the game file it goes into
    std::optional<int> at;    // 1-based
    bool append = false;
    bool append_new = false;  // a folder's NAME-NN.png one past a CIF file's last picture is appended
    dither_kind dither = dither_kind::none;
    std::optional<int> transparent;
    bool no_backup = false;
    bool resize = false;
    bool strict_scale = false;  // refuse a block of an enlarged export that holds several colours
    std::optional<std::filesystem::path> palette;
    std::optional<std::filesystem::path> into;  // the game folder a DIR goes into
};
int run_import(const import_options& options);

struct sheet_options {
    std::string path;
    std::string out;
    std::optional<std::filesystem::path> palette;
};
int run_sheet(const sheet_options& options);

// "fenpix: " and the message, on standard error; a control byte or a byte that is
// not UTF-8 in it escaped, whatever the names in it brought.
void complain(const std::string& message);

// A name as every text of fenpix shows it: as it is, or escaped as one $'...'
// word when it holds a control byte or a byte that is not UTF-8.
inline std::string shown(const std::filesystem::path& name)
{
    return printable_name(name.string(), name_quoting::shell_word);
}

// The game files under the paths (find_game_files), every path that cannot be
// walked complained of; `status` becomes exit_failed then, else exit_ok.
std::vector<found_file> find_and_report(const std::vector<std::string>& paths, int& status);
