// fenpix palette: the game's palette out to the files paint programs read, and
// back.
//
// A game palette written (a palette file, or the palette of a full-screen IMG)
// goes the way import writes: every refusal before anything is written, the
// file locked and read again under the lock, the backup, the atomic replace.
// A palette file of 776 bytes keeps its 8-byte header, and one of more than 768
// bytes what follows its palette: only the colours change.
#include <cerrno>
#include <cstdio>
#include <memory>
#include "fenpix/commands.h"
#include "fenpix/game_files.h"
#include "fenpix/game_writes.h"
#include "pictures/palette_formats.h"
#include "pictures/pcx_palette.h"
#include "platform/files/files.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t full_screen_pixels = 64000;
constexpr size_t full_screen_with_palette = 64768;
constexpr size_t game_palette_header = 8;
constexpr size_t game_palette_with_header = 776;
// A PNG read for its palette may be a whole picture: more than any palette file.
constexpr uint64_t most_source_bytes = most_palette_png_bytes;

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string extension_of(const fs::path& path)
{
    return lower(path.extension().string());
}

// The bytes of a file given on the command line; an empty string, or why not.
std::string read_given(const fs::path& path, uint64_t most, std::vector<uint8_t>& out)
{
    uint64_t size = 0;
    const file_outcome read = read_whole_file(name_policy::exact, path.c_str(), most, out, &size);
    if (read)
        return {};
    switch (read.error.code) {
    case ENOENT:
        return path.string() + ": no such file";
    case EISDIR:
        return path.string() + ": not a regular file";
    case EFBIG:
        return path.string() + ": " + std::to_string(size) + " bytes, larger than any palette file (at most " +
               std::to_string(most) + ")";
    default:
        return path.string() + ": " + read.why();
    }
}

// A full-screen IMG with a palette of its own: `file` read, or why it is none.
std::string load_full_screen(const fs::path& path, heap& pictures, game_file& file)
{
    if (std::string why = load_game_file(path, file_kind::img, pictures, file); !why.empty())
        return path.string() + ": " + why;
    if (!file.own_palette || file.bytes.size() != full_screen_with_palette)
        return path.string() + ": no palette of its own (only a full-screen IMG of " +
               std::to_string(full_screen_with_palette) + " bytes holds one)";
    return {};
}

// The palette SOURCE holds, and the name a GIMP palette gets from it: a
// full-screen IMG's own, a 256-colour PCX file's, or a palette file's.
std::string read_source(const fs::path& path, palette_data& out)
{
    const std::string ext = extension_of(path);
    if (ext == ".img") {
        heap pictures;
        game_file file;
        if (std::string why = load_full_screen(path, pictures, file); !why.empty())
            return why;
        out = {};
        out.vga = *file.own_palette;
        const std::array<rgb8, 256> shown = expand_vga_palette(*out.vga);
        out.colours.assign(shown.begin(), shown.end());
        out.name = path.stem().string();
        return {};
    }
    if (ext == ".cif")
        return path.string() + ": a CIF file holds no palette (its pictures take MAP.PAL's)";
    std::vector<uint8_t> bytes;
    if (std::string why = read_given(path, most_source_bytes, bytes); !why.empty())
        return why;
    if (ext == ".pcx") {
        const std::optional<pcx_colours> colours = pcx_palette_of(bytes);
        if (!colours)
            return path.string() + ": a PCX file with no palette of 256 colours";
        out = {};
        out.colours.assign(colours->begin(), colours->end());
        out.name = path.stem().string();
        return {};
    }
    const std::optional<palette_format> by_name = palette_format_for_name(path.filename().string());
    const palette_format format = detect_palette_format(bytes, by_name.value_or(palette_format::game));
    if (!by_name && format == palette_format::game && bytes.size() != 768 && bytes.size() != game_palette_with_header)
        return path.string() +
               ": not a palette file fenpix reads (.pal, .gpl, .act, .hex, .png, .pcx, or a full-screen .IMG)";
    if (std::string why = read_palette(bytes, format, out); !why.empty())
        return path.string() + ": " + why;
    if (out.name.empty())
        out.name = path.stem().string();
    return {};
}

// The format OUT is written in: --format, else its extension; a .pal file is
// the game's when it holds a game palette now or is new and named MAP.PAL (any
// case), else JASC-PAL.
std::string output_format(const palette_options& options, palette_format& format)
{
    static const std::pair<const char*, palette_format> named[] = {
        {"game", palette_format::game}, {"gpl", palette_format::gpl}, {"jasc", palette_format::jasc},
        {"act", palette_format::act},   {"hex", palette_format::hex}, {"png", palette_format::png}};
    if (options.format) {
        for (const auto& [name, f] : named)
            if (*options.format == name)
                format = f;
        return {};
    }
    const fs::path out(options.out);
    const std::optional<palette_format> by_name = palette_format_for_name(out.filename().string());
    if (!by_name)
        return options.out + ": an extension fenpix writes is needed (.gpl, .pal, .act, .hex or .png), or --format";
    format = *by_name;
    if (format != palette_format::game)
        return {};
    std::error_code ec;
    if (fs::exists(out, ec)) {
        std::vector<uint8_t> now;
        if (read_given(out, most_palette_file_bytes, now).empty())
            format = detect_palette_format(now, palette_format::game) == palette_format::jasc ? palette_format::jasc
                                                                                              : palette_format::game;
        return {};
    }
    if (lower(out.filename().string()) != "map.pal")
        format = palette_format::jasc;
    return {};
}

// The game's 768 bytes for the palette: 256 colours, or fewer padded with black
// when asked.
std::string game_bytes(const palette_options& options, palette_data palette, std::array<uint8_t, 768>& out)
{
    const size_t count = palette.colours.size();
    if (!palette.vga && count != 256) {
        if (count > 256 || !options.pad)
            return options.source + ": " + counted(count, "colour") + "; the game's palette has 256" +
                   (count < 256 ? " (--pad fills the rest with black)" : "") + "; nothing written";
        palette.colours.resize(256, rgb8{});
    }
    out = *game_palette_bytes(palette);
    return {};
}

// A game file rewritten: the checks, the lock and a second read under it, the
// backup, the new bytes. `was` is the file as planned from (empty: none).
int write_game_file(const fs::path& path, const std::vector<uint8_t>& was, bool existed,
                    const std::vector<uint8_t>& bytes, const palette_options& options)
{
    const bool no_backup = options.no_backup;
    std::vector<std::string> refusals;
    if (std::string why = check_replace(path); !why.empty())
        refusals.push_back(why);
    if (existed && !no_backup)
        if (std::string why = check_backup(path); !why.empty())
            refusals.push_back(why + "; " + path.string() + " left as it was (--no-backup writes without one)");
    std::unique_ptr<file_lock> lock;
    if (refusals.empty()) {
        if (options.before_locking)
            options.before_locking();
        lock = std::make_unique<file_lock>(name_policy::exact, path.c_str());
        std::vector<uint8_t> now;
        std::error_code ec;
        if (lock->in_use())
            refusals.push_back(path.string() + ": " + lock->error().what + "; left as it was");
        else if (fs::exists(path, ec) != existed ||
                 (existed && (!read_given(path, most_source_bytes, now).empty() || now != was)))
            refusals.push_back(path.string() + ": changed while its palette was being written; left as it was");
    }
    if (!refusals.empty()) {
        for (const std::string& why : refusals)
            complain(why);
        return exit_failed;
    }
    if (existed && !no_backup) {
        std::string why;
        switch (make_backup(path, why)) {
        case backup_result::made:
            std::printf("%s: backup %s made\n", shown(path).c_str(), shown(backup_path(path)).c_str());
            break;
        case backup_result::already_there:
            std::printf("%s: backup %s already exists, kept as it is\n", shown(path).c_str(),
                        shown(backup_path(path)).c_str());
            break;
        case backup_result::failed:
            complain(why + "; " + path.string() + " left as it was (--no-backup writes without one)");
            return exit_failed;
        }
    }
    if (std::string why = publish(path, bytes); !why.empty()) {
        complain(why);
        return exit_failed;
    }
    return exit_ok;
}

int write_into_screen(const palette_options& options, const std::array<uint8_t, 768>& vga)
{
    const fs::path path(options.into);
    heap pictures;
    game_file file;
    if (std::string why = load_full_screen(path, pictures, file); !why.empty()) {
        complain(why + "; nothing written");
        return exit_failed;
    }
    std::vector<uint8_t> bytes = file.bytes;  // the pixels as they are, then the new palette
    std::copy(vga.begin(), vga.end(), bytes.begin() + static_cast<std::ptrdiff_t>(full_screen_pixels));
    if (const int status = write_game_file(path, file.bytes, true, bytes, options); status != exit_ok)
        return status;
    std::printf("%s: 256 colours written, its own palette\n", shown(path).c_str());
    return exit_ok;
}

int write_game_palette(const palette_options& options, const std::array<uint8_t, 768>& vga)
{
    const fs::path path(options.out);
    std::error_code ec;
    const bool existed = fs::exists(fs::symlink_status(path, ec));
    std::vector<uint8_t> was;
    if (existed)
        if (std::string why = read_given(path, most_palette_file_bytes, was); !why.empty()) {
            complain(why + "; nothing written");
            return exit_failed;
        }
    // What the file holds besides its colours stays: the header of the 776-byte
    // form, or whatever follows the palette in a longer file.
    const bool game_now = existed && detect_palette_format(was, palette_format::game) == palette_format::game;
    std::vector<uint8_t> bytes;
    size_t at = 0;
    if (game_now && was.size() == game_palette_with_header) {
        bytes = was;
        at = game_palette_header;
    } else if (game_now && was.size() >= vga.size()) {
        bytes = was;
    } else {
        bytes.resize(vga.size());
    }
    std::copy(vga.begin(), vga.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    if (const int status = write_game_file(path, was, existed, bytes, options); status != exit_ok)
        return status;
    std::printf("%s: 256 colours written, %s\n", shown(path).c_str(), palette_format_name(palette_format::game));
    return exit_ok;
}

}  // namespace

int run_palette(const palette_options& options)
{
    palette_data palette;
    if (std::string why = read_source(options.source, palette); !why.empty()) {
        complain(why);
        return exit_failed;
    }
    palette_format format = palette_format::game;
    if (options.into.empty())
        if (std::string why = output_format(options, format); !why.empty()) {
            complain(why);
            return exit_usage;
        }
    if (!options.into.empty() || format == palette_format::game) {
        std::array<uint8_t, 768> vga{};
        if (std::string why = game_bytes(options, palette, vga); !why.empty()) {
            complain(why);
            return exit_failed;
        }
        return options.into.empty() ? write_game_palette(options, vga) : write_into_screen(options, vga);
    }
    const std::vector<rgb8> colours = palette_colours(palette, options.expand);
    if (colours.size() > 256 && (format == palette_format::act || format == palette_format::png)) {
        complain(options.source + ": " + counted(colours.size(), "colour") + "; " + palette_format_name(format) +
                 " holds at most 256; nothing written");
        return exit_failed;
    }
    const std::vector<uint8_t> bytes = write_palette(format, colours, palette.name, options.cell);
    if (bytes.empty()) {
        complain(options.out + ": could not be made; nothing written");
        return exit_failed;
    }
    if (std::string why = publish(options.out, bytes); !why.empty()) {
        complain(why);
        return exit_failed;
    }
    std::printf("%s: %s written, %s\n", shown(options.out).c_str(), counted(colours.size(), "colour").c_str(),
                palette_format_name(format));
    return exit_ok;
}
