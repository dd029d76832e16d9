#pragma once
// The commands of fenpix, each in a file of its own; main.cpp reads the options.
// Each returns the exit status: 0 done, 1 something failed (said on standard error).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "fenpix/game_files.h"
#include "pictures/colour_match.h"
#include "pictures/printable_name.h"
#include "pictures/vga_colour.h"

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

struct ls_options {
    std::vector<std::string> paths;
    walk_filter filter;
    bool json = false;
    bool long_form = false;  // -l: a line per picture
};
int run_ls(const ls_options& options);

struct export_options {
    std::vector<std::string> paths;
    walk_filter filter;
    std::string out_dir;
    std::string format = "png";
    int scale = 1;
    unsigned jobs = 0;  // 0: every core
    std::optional<std::filesystem::path> palette;
    bool force = false;  // replace output files edited since an earlier export
    std::optional<vga_expansion> expand;  // the palette written; none: PNG shift, PCX times4
    bool quiet = false;                   // no progress line either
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
    bool quiet = false;  // no progress line either
    bool resize = false;
    bool strict_scale = false;  // refuse a block of an enlarged export that holds several colours
    std::optional<std::filesystem::path> palette;
    std::optional<std::filesystem::path> into;  // the game folder a DIR goes into
    unsigned jobs = 0;  // a DIR's files read and written at once; 0: every core
    // --compress always|never: how a changed record of a CIF file stores its
    // pixels; none (auto): in the form it had, a new record compressed when smaller.
    std::optional<record_compression> compress;
    // For tests: runs once every file is planned and checked with no refusal, before
    // the locks are taken, so a test can change a game file while the import runs.
    std::function<void()> before_locking;
};
int run_import(const import_options& options);

struct sheet_options {
    std::string path;
    walk_filter filter;
    std::string out;
    std::optional<std::filesystem::path> palette;
};
int run_sheet(const sheet_options& options);

// fenpix pack: a new CIF file (or an IMG file of one picture) from PNG and PCX pictures.
struct pack_options {
    std::vector<std::string> pictures;  // files, and folders of them (taken in natural order)
    std::string out;                    // NEW.CIF or NEW.IMG
    // A picture without offsets of its own (grAb, oFFs, caNv) takes these; else 0,0.
    std::optional<std::pair<int16_t, int16_t>> offsets;
    bool centre = false;  // --offsets centre: half its width, half its height
    dither_kind dither = dither_kind::none;
    std::optional<int> transparent;
    std::optional<std::filesystem::path> palette;
    std::string compress = "auto";  // auto, always or never
    bool force = false;             // replace an existing NEW
    bool no_backup = false;
    // For tests: runs once everything is checked, before the new file's lock is
    // taken, so a test can change the file while the command runs.
    std::function<void()> before_locking;
};
int run_pack(const pack_options& options);

// fenpix edit: pictures of a CIF file deleted, moved, inserted or given offsets,
// in the order given; every other record kept byte for byte.
struct edit_step {
    enum class kind { remove, move, insert, offsets } what = kind::remove;
    int at = 0;                          // 1-based
    int to = 0;                          // move
    int16_t x_offset = 0, y_offset = 0;  // offsets
    std::string picture;                 // insert
};
struct edit_options {
    std::string file;
    std::vector<edit_step> steps;
    dither_kind dither = dither_kind::none;
    std::optional<int> transparent;
    std::optional<std::filesystem::path> palette;
    std::string compress = "auto";
    bool no_backup = false;
    std::function<void()> before_locking;  // as pack_options'
};
int run_edit(const edit_options& options);
struct palette_options {
    std::string source;  // a palette file, a full-screen IMG, a PNG or PCX picture with a palette
    std::string out;     // -o: the file written, its format by its extension, or
    std::string into;    // --into: the full-screen IMG whose palette is replaced
    std::optional<std::string> format;  // game, gpl, jasc, act, hex or png
    vga_expansion expand = vga_expansion::shift;  // the game's 6 bits to 8
    int cell = 16;       // the swatch's squares, in pixels
    bool pad = false;    // fewer than 256 colours make a game palette, black after them
    bool no_backup = false;
    // For tests: runs once a game file to be written is checked, before its lock is
    // taken, so a test can change the file meanwhile.
    std::function<void()> before_locking;
};
int run_palette(const palette_options& options);

// "fenpix: " and the message, on standard error; control bytes (from a file's
// name) and bytes that are not UTF-8 are shown as \xNN, never sent to the terminal.
void complain(const std::string& message);
// The text with those bytes as \xNN (printable_name), for a line of standard output.
std::string printable(const std::string& text);

// A name as every text of fenpix shows it (printable).
inline std::string shown(const std::filesystem::path& name)
{
    return printable_name(name.string());
}

// "1 picture", "2 pictures": the count and the noun, plural but for 1.
std::string counted(size_t count, const std::string& noun);

// The game files under the paths that the filter takes (find_game_files), every
// path that cannot be walked complained of; `status` becomes exit_failed then,
// else exit_ok.
std::vector<found_file> find_and_report(const std::vector<std::string>& paths, const walk_filter& filter, int& status);
