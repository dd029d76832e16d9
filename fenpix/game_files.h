#pragma once
// The game's picture files as fenpix sees them: found by name under the paths
// given, read whole into memory, their pictures in one list whatever the kind.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "pictures/picture_records.h"
#include "textures/texture_layout.h"

enum class file_kind { img, cif, texture };
const char* kind_name(file_kind kind);

// IMG and CIF by their extension (any case), a texture file by an extension of digits only.
std::optional<file_kind> kind_from_name(const std::filesystem::path& path);

using vga_bytes = std::array<uint8_t, 768>;

struct game_file {
    std::filesystem::path path;
    file_kind kind = file_kind::img;
    std::vector<uint8_t> bytes;  // the file as read
    // The pictures, picture N at N - 1, whatever the kind (a texture file's as
    // records of its pictures, with no places), their buffers from the heap the
    // file was loaded with; and for IMG and CIF where each record lies.
    picture_file records;
    texture_layout texture;      // texture files
    std::optional<vga_bytes> own_palette;  // the full-screen IMG form with a palette
};

// What the picture reader is told about an IMG or CIF file of `size` bytes: its
// kind, and the form its name gives (fenview hands the reader names in upper case).
fenpic_options reader_options(const std::filesystem::path& path, file_kind kind, size_t size);

// Reads the whole file. An empty string, or why it cannot be read.
std::string read_bytes(const std::filesystem::path& path, std::vector<uint8_t>& out);
// Reads and takes apart a game file, with the pictures' pixels (their buffers from
// `from`, which may be shared by threads) or only their headers (then an IMG or
// CIF file is read only as far as its headers need, and `bytes` stays empty). An
// empty string, or why it cannot be read.
std::string load_game_file(const std::filesystem::path& path, file_kind kind, heap& from, game_file& out,
                           bool pixels = true);

// A palette file: 768 bytes of VGA values, or 776 with an 8-byte header first.
std::string load_palette_file(const std::filesystem::path& path, vga_bytes& out);

// Where a file's palette comes from: the file's own (never replaced), else
// `--palette` when given, else map.pal (any case) beside the file, then in each
// folder above it up to `up_to` (the folder given on the command line; empty:
// beside it only). `from` says which ("file" for its own), for messages and the
// manifest. An empty string, or why there is none.
std::string palette_for(const game_file& file, const std::optional<std::filesystem::path>& given, vga_bytes& out,
                        std::string& from, const std::filesystem::path& up_to = {});

// One game file found by the walk, and the path it gets under an output folder.
struct found_file {
    std::filesystem::path path;
    std::filesystem::path relative;  // inside the output folder
    file_kind kind;
    std::filesystem::path root;      // the folder given it was found in (a file given: its folder)
    bool in_folder = false;          // found in a folder given, not named itself
};

// What the walk leaves out: names matching an --exclude pattern, and kinds other
// than the --kind ones (none given: every kind).
struct walk_filter {
    // A pattern without '/' is matched against the name of each file and of each
    // folder on its way below the folder given (so a folder's name leaves out all
    // of it); one with '/' against the path from the folder given. Shell patterns
    // (* ? [...]), in any case, as the kinds are known by their names.
    std::vector<std::string> exclude;
    std::vector<file_kind> kinds;

    bool takes_kind(file_kind kind) const;
    // The pattern that leaves out `relative` (a path below a folder given, or a
    // file's name), or null.
    const std::string* excluding(const std::filesystem::path& relative) const;
};

// Every game file under `paths` (folders recursively, in name order) that the
// filter takes, and the errors of paths that cannot be walked.
std::vector<found_file> find_game_files(const std::vector<std::string>& paths, std::vector<std::string>& errors,
                                        const walk_filter& filter = {});

// A file of a name of digits only that does not read as a texture file gives
// load_game_file's reason starting "not a texture file (". Found in a folder, it
// is passed over: game folders hold save games and sounds under such names. The
// line said for it then, or empty when the reason is a failure to report.
std::string passed_over(const found_file& file, const std::string& why);

// work(i) once for every i below `count`, on `jobs` threads at most (the calling
// one among them).
void for_each_in_parallel(size_t count, unsigned jobs, const std::function<void(size_t)>& work);
