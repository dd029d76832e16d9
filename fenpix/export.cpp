// fenpix export: every picture of every file, one output file each, in parallel
// over the files; then the manifest.
//
// An export into a folder made by an earlier one goes where that one went: a file
// it exported keeps its folder there, a file from the same game folder gets the
// place under it that the walk would have given it. An output file the user
// edited since (its bytes, and then its pixels, no longer what was exported) is
// kept as it is, with its manifest entry, unless --force.
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include "fenpix/commands.h"
#include "fenpix/game_files.h"
#include "fenpix/incoming.h"
#include "fenpix/manifest.h"
#include "fenpix/output_files.h"
#include "fenpix/picture_bytes.h"
#include "pictures/pcx.h"
#include "pictures/png_codec.h"

namespace fs = std::filesystem;

namespace {

// The encoders' work blocks for one file's pictures, one at a time.
constexpr long export_work_bytes = 4l * 1024 * 1024;

std::vector<uint8_t> scaled(const FEN_PICTURE& p, int scale)
{
    const std::span<const uint8_t> pixels = drawn_pixels(p);
    const size_t s = static_cast<size_t>(scale);
    const size_t out_width = size_t{p.width} * s;
    std::vector<uint8_t> out(out_width * p.height * s);
    for (size_t y = 0; y < p.height; ++y) {
        uint8_t* row = out.data() + y * s * out_width;
        for (size_t x = 0; x < p.width; ++x)
            std::fill_n(row + x * s, s, pixels[y * p.width + x]);
        for (size_t copy = 1; copy < s; ++copy)
            std::copy_n(row, out_width, row + copy * out_width);
    }
    return out;
}

}  // namespace

std::string exported_bytes(const FEN_PICTURE& p, const vga_bytes& palette, const std::array<rgb8, 256>& colours,
                           const std::string& format, int scale, heap& work, std::vector<uint8_t>& out,
                           bool pcx_colours)
{
    const std::vector<uint8_t> enlarged = scale > 1 ? scaled(p, scale) : std::vector<uint8_t>{};
    const std::span<const uint8_t> pixels = scale > 1 ? enlarged : drawn_pixels(p);
    const uint32_t w = uint32_t{p.width} * static_cast<uint32_t>(scale);
    const uint32_t h = uint32_t{p.height} * static_cast<uint32_t>(scale);
    out.clear();
    if (format == "pcx") {
        if (w > 65535 || h > 65535)
            return "too large for a PCX file";
        encode_pcx(static_cast<uint16_t>(w), static_cast<uint16_t>(h), pixels, palette, work,
                   [&out](std::span<const uint8_t> piece) {
                       out.insert(out.end(), piece.begin(), piece.end());
                       return true;
                   });
        // --expand: the palette at the end of the file in 8 bits that way (the
        // encoder's own is v << 2, times4).
        if (pcx_colours && out.size() >= 769 && out[out.size() - 769] == 0x0C)
            for (size_t i = 0; i < 256; ++i) {
                uint8_t* entry = out.data() + out.size() - 768 + i * 3;
                entry[0] = colours[i].r;
                entry[1] = colours[i].g;
                entry[2] = colours[i].b;
            }
    } else {
        out = encode_indexed_png(w, h, pixels, colours, {true, p.x_offset, p.y_offset});
    }
    return {};
}

namespace {

// A path as compared with the manifest's: absolute, links resolved where they exist.
fs::path same_file_form(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute : resolved;
}

// What the folder held before this export: its manifest, and for each output file
// listed (by its path inside the folder) the entry and the picture.
struct earlier_export {
    std::vector<manifest_file> files;
    std::vector<fs::path> sources;  // files[i]'s game file, where it is now
    std::vector<fs::path> file_roots;  // files[i]'s game folder: its folder less the folders its outputs lie in
    std::map<std::string, std::pair<size_t, size_t>> outputs;
    std::vector<fs::path> roots;  // every game folder of the entries, once
};

earlier_export read_earlier(const fs::path& out_dir, std::vector<manifest_file> files)
{
    earlier_export e;
    e.files = std::move(files);
    std::error_code ec;
    for (size_t f = 0; f < e.files.size(); ++f) {
        const manifest_file& m = e.files[f];
        fs::path source = m.source;
        if (!m.source_relative.empty() && fs::exists(out_dir / m.source_relative, ec))
            source = out_dir / m.source_relative;
        e.sources.push_back(same_file_form(source));
        for (size_t p = 0; p < m.pictures.size(); ++p)
            e.outputs.emplace(fs::path(m.pictures[p].output).lexically_normal().generic_string(), std::make_pair(f, p));
        e.file_roots.emplace_back();
        if (m.pictures.empty())
            continue;
        fs::path root = e.sources.back().parent_path();
        const fs::path sub = fs::path(m.pictures.front().output).parent_path();
        bool fits = true;
        for (auto part = sub.end(); fits && part != sub.begin();) {
            --part;
            fits = !part->empty() && root.filename() == *part;
            root = root.parent_path();
        }
        if (!fits)
            continue;
        e.file_roots.back() = root;
        if (std::find(e.roots.begin(), e.roots.end(), root) == e.roots.end())
            e.roots.push_back(root);
    }
    return e;
}

// Where a game file goes inside the folder (its `relative`, the outputs beside
// its name's place): where an earlier export of it put it, else under the deepest
// game folder of an earlier export that holds it, else where the walk put it.
// `root` becomes the game folder it lies in, up to which map.pal is looked for.
struct place {
    fs::path relative;
    fs::path root;
    std::optional<size_t> entry;  // the earlier export's entry of the file
};

bool holds(const fs::path& folder, const fs::path& file)
{
    const std::string inside = file.lexically_relative(folder).generic_string();
    return !folder.empty() && !inside.empty() && inside != "." && !inside.starts_with("..");
}

place place_of(const found_file& f, const earlier_export& earlier)
{
    const fs::path source = same_file_form(f.path);
    place at{f.relative, f.root, std::nullopt};
    for (size_t i = 0; i < earlier.files.size(); ++i)
        if (earlier.sources[i] == source) {
            at.entry = i;
            if (!earlier.files[i].pictures.empty()) {
                at.relative = fs::path(earlier.files[i].pictures.front().output).parent_path() / f.path.filename();
                if (holds(earlier.file_roots[i], source))
                    at.root = earlier.file_roots[i];
                return at;
            }
        }
    const fs::path* deepest = nullptr;
    for (const fs::path& root : earlier.roots)
        if (holds(root, source) &&
            (!deepest || std::distance(root.begin(), root.end()) > std::distance(deepest->begin(), deepest->end())))
            deepest = &root;
    if (deepest) {
        at.relative = source.lexically_relative(*deepest);
        at.root = *deepest;
    }
    return at;
}

// Why the output file at `path`, listed by the earlier export as `was` (drawn in
// `palette`), may not be replaced: edited since it was written. Empty when it is
// as exported, is not there, or holds the bytes about to be written. `current`,
// when not null, is the picture in the game file now.
std::string edited(const fs::path& path, const manifest_picture& was, const vga_bytes& palette,
                   const std::vector<uint8_t>& now, const FEN_PICTURE* current = nullptr)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        return {};
    std::vector<uint8_t> bytes;
    if (std::string why = read_bytes(path, bytes); !why.empty())
        return "cannot be read to see whether it was edited (" + why + ")";
    if (bytes == now || (!was.file_checksum.empty() && file_checksum(bytes) == was.file_checksum))
        return {};
    // Re-saved by an editor: as exported when its pixels are the picture's and its
    // offsets (where it has them) are the same.
    // A truecolour re-save of a picture still as exported keeps the indices of
    // colours that two indices share.
    incoming_options options;
    options.scale = was.scale;
    const std::span<const uint8_t> pixels = current ? drawn_pixels(*current) : std::span<const uint8_t>{};
    if (current && pixel_checksum(pixels) == was.checksum) {
        options.current_width = current->width;
        options.current_height = current->height;
        options.current = pixels;
    }
    incoming_picture picture;
    if (decode_incoming(bytes, palette, options, picture).empty() &&
        picture.width == was.width && picture.height == was.height && pixel_checksum(picture.indices) == was.checksum &&
        (!picture.offsets.present || (picture.offsets.x == was.x_offset && picture.offsets.y == was.y_offset)))
        return {};
    return "edited since it was exported";
}

// Why the file at `path`, which no earlier export into the folder lists, may not
// be replaced: the user's own file, or one another tool wrote. Empty when
// nothing is there or it holds the bytes about to be written (an export cut off
// before its manifest was saved). A symbolic link there is replaced by the file,
// never followed: it holds no bytes of its own to lose.
std::string not_exported_here(const fs::path& path, const std::vector<uint8_t>& now)
{
    std::error_code ec;
    const fs::file_status there = fs::symlink_status(path, ec);
    if (!fs::exists(there) || fs::is_symlink(there))
        return {};
    std::vector<uint8_t> bytes;
    if (std::string why = read_bytes(path, bytes); !why.empty())
        return "in the way, and cannot be read to compare (" + why + ")";
    if (bytes == now)
        return {};
    return "in the way: no earlier export into the folder wrote it";
}

struct file_result {
    manifest_file entry;
    std::string error;
    std::vector<std::string> kept;     // output files left as the user edited them
    std::vector<std::string> in_way;   // files no earlier export wrote, under an output's name
    std::string note;               // records the reader does not read
    bool written = false;
    bool skipped = false;  // not a texture file after all: said, and no failure
};

file_result export_one(const found_file& f, const place& at, const earlier_export& earlier,
                       const export_options& options, heap& pictures_heap)
{
    const fs::path& relative = at.relative;
    file_result result;
    game_file file;
    if (std::string why = load_game_file(f.path, f.kind, pictures_heap, file); !why.empty()) {
        const std::string skip = passed_over(f, why);
        result.skipped = !skip.empty();
        result.error = result.skipped ? skip : f.path.string() + ": " + why;
        return result;
    }
    std::string from;
    if (std::string why = palette_for(file, options.palette, result.entry.palette, from, at.root); !why.empty()) {
        result.error = f.path.string() + ": " + why;
        return result;
    }
    if (std::string more = records_not_read(file.records); !more.empty())
        result.note = f.path.string() + ": " + more;
    std::array<rgb8, 256> colours;
    for (int i = 0; i < 256; ++i)
        colours[static_cast<size_t>(i)] = game_colour(result.entry.palette, i);
    if (options.expand)
        colours = expand_vga_palette(result.entry.palette, *options.expand);

    std::error_code ec;
    const fs::path source = fs::absolute(f.path, ec).lexically_normal();
    result.entry.source = source.string();
    result.entry.source_relative =
        source.lexically_relative(fs::absolute(options.out_dir, ec).lexically_normal()).generic_string();
    result.entry.kind = kind_name(f.kind);
    result.entry.palette_from = from;
    const fs::path out_folder = fs::path(options.out_dir) / relative.parent_path();
    heap work(export_work_bytes);
    fs::create_directories(out_folder, ec);
    int number = 0;
    for (const FEN_PICTURE& p : file.records.pictures) {
        ++number;
        const std::string name = output_name(relative.filename().string(), number, options.format);
        const fs::path out_path = out_folder / name;
        const std::string listed_as = (relative.parent_path() / name).lexically_normal().generic_string();
        if (p.width == 0 || p.height == 0) {
            result.error = f.path.string() + ": picture " + std::to_string(number) + " has no pixels (" +
                           std::to_string(p.width) + " x " + std::to_string(p.height) + "), not exported";
            continue;
        }
        std::vector<uint8_t> bytes;
        if (std::string why = exported_bytes(p, result.entry.palette, colours, options.format, options.scale, work, bytes,
                                             options.expand.has_value());
            !why.empty()) {
            result.error = out_path.string() + ": " + why;
            continue;
        }
        if (const auto listed = earlier.outputs.find(listed_as); listed != earlier.outputs.end() && !options.force) {
            const manifest_file& was_file = earlier.files[listed->second.first];
            const manifest_picture& was = was_file.pictures[listed->second.second];
            if (std::string why = edited(out_path, was, was_file.palette, bytes, &p); !why.empty()) {
                result.kept.push_back(out_path.string() + ": " + why);
                result.entry.pictures.push_back(was);  // import compares it with what the export wrote
                continue;
            }
        } else if (!options.force) {
            if (std::string why = not_exported_here(out_path, bytes); !why.empty()) {
                result.in_way.push_back(out_path.string() + ": " + why);
                continue;
            }
        }
        if (std::string why = write_output_file(out_path, bytes); !why.empty()) {
            result.error = out_path.string() + ": " + why;
            continue;
        }
        result.entry.pictures.push_back({listed_as, number, p.width, p.height, p.x_offset, p.y_offset, options.scale,
                                         pixel_checksum(drawn_pixels(p)), file_checksum(bytes)});
    }
    result.written = true;
    return result;
}

}  // namespace

int run_export(const export_options& options)
{
    int status = exit_ok;
    const std::vector<found_file> found = find_and_report(options.paths, options.filter, status);
    // A mistyped path must not leave an empty export folder behind.
    if (found.empty()) {
        complain("no IMG, CIF or texture file found; nothing exported");
        return exit_failed;
    }
    std::error_code ec;
    const fs::path out_dir = fs::absolute(options.out_dir, ec).lexically_normal();

    // An earlier export into the folder decides where files go and what is kept;
    // one that cannot be read cannot tell edited files from exported ones.
    // (A link in its place is none of ours: it is replaced, never read through.)
    std::vector<manifest_file> listed;
    if (fs::is_symlink(fs::path(options.out_dir) / manifest_name, ec)) {
    } else if (std::string why = load_manifest(options.out_dir, listed); !why.empty()) {
        if (!options.force) {
            complain(why + "; nothing exported (--force exports over the folder and starts a new manifest)");
            return exit_failed;
        }
        listed.clear();
    }
    const earlier_export earlier = read_earlier(out_dir, std::move(listed));

    // Two arguments, or an argument and an earlier export, may bring files to the
    // same place: refuse before writing anything.
    std::vector<place> places(found.size());
    std::map<fs::path, fs::path> taken;
    for (size_t i = 0; i < found.size(); ++i) {
        const found_file& f = found[i];
        places[i] = place_of(f, earlier);
        const fs::path& relative = places[i].relative;
        const auto [at, fresh] = taken.emplace(relative, f.path);
        if (!fresh) {
            complain(f.path.string() + " and " + at->second.string() + " would both be exported as " +
                     relative.string() + "; export them into different folders");
            return exit_usage;
        }
        for (size_t e = 0; e < earlier.files.size(); ++e) {
            const manifest_file& m = earlier.files[e];
            if (e == places[i].entry || m.pictures.empty())
                continue;
            const fs::path there = fs::path(m.pictures.front().output).parent_path() / fs::path(m.source).filename();
            if (there.lexically_normal() == relative.lexically_normal()) {
                complain(f.path.string() + " would be exported as " + relative.string() + ", where the export of " +
                         m.source + " lies; export it into another folder");
                return exit_usage;
            }
        }
    }
    fs::create_directories(options.out_dir, ec);
    if (!fs::is_directory(options.out_dir, ec)) {
        complain(options.out_dir + ": cannot make the folder");
        return exit_failed;
    }

    std::vector<file_result> results(found.size());
    std::atomic<size_t> done{0};
    progress_line progress("export", found.size(), !options.quiet);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    heap pictures_heap;  // every thread's pictures
    for_each_in_parallel(found.size(), options.jobs ? options.jobs : cores, [&](size_t i) {
        results[i] = export_one(found[i], places[i], earlier, options, pictures_heap);
        progress.step(++done);
    });
    progress.finish();

    // Entries of an earlier export into the same folder stay, unless exported again now.
    std::set<size_t> again;
    for (size_t i = 0; i < found.size(); ++i)
        if (results[i].written && places[i].entry)
            again.insert(*places[i].entry);
    std::vector<manifest_file> manifest;
    for (size_t e = 0; e < earlier.files.size(); ++e)
        if (!again.count(e))
            manifest.push_back(earlier.files[e]);
    size_t pictures = 0, files = 0;
    std::vector<std::string> kept, in_way;
    // An earlier output of a file exported again that this export did not write
    // (another format, a picture the file no longer holds) goes when it is as
    // exported; one the user edited stays, and is said.
    std::set<std::string> written_now;
    for (const file_result& r : results)
        for (const manifest_picture& mp : r.entry.pictures)
            written_now.insert(fs::path(mp.output).lexically_normal().generic_string());
    for (const size_t e : again)
        for (const manifest_picture& was : earlier.files[e].pictures) {
            const std::string listed_as = fs::path(was.output).lexically_normal().generic_string();
            if (written_now.count(listed_as))
                continue;
            const fs::path path = fs::path(options.out_dir) / listed_as;
            if (std::string why = edited(path, was, earlier.files[e].palette, {}); why.empty())
                fs::remove(path, ec);
            else if (!options.force)
                kept.push_back(path.string() + ": " + why + ", no longer listed (this export wrote another file)");
        }
    for (file_result& r : results) {
        if (!r.error.empty()) {
            complain(r.error);
            status = r.skipped ? status : exit_failed;
        }
        if (!r.note.empty())
            std::printf("%s\n", r.note.c_str());
        kept.insert(kept.end(), r.kept.begin(), r.kept.end());
        in_way.insert(in_way.end(), r.in_way.begin(), r.in_way.end());
        if (r.written) {
            ++files;
            pictures += r.entry.pictures.size() - r.kept.size();
            manifest.push_back(std::move(r.entry));
        }
    }
    if (std::string failed = save_manifest(options.out_dir, manifest); !failed.empty()) {
        complain(failed);
        status = exit_failed;
    }
    std::printf("%s of %s exported to %s\n", counted(pictures, "picture").c_str(), counted(files, "file").c_str(),
                printable(options.out_dir).c_str());
    // Each file left as it was, then their count: a failure, as nothing asked for
    // may go unwritten unsaid.
    const auto say_kept = [&](const std::vector<std::string>& left, const char* then, const char* one, const char* many) {
        if (left.empty())
            return;
        for (const std::string& k : left)
            complain(k + then + "kept as it is");
        complain(left.size() == 1 ? std::string("1 ") + one + " kept (--force replaces it with the export)"
                                  : std::to_string(left.size()) + " " + many + " kept (--force replaces them with the export)");
        status = exit_failed;
    };
    say_kept(kept, ", ", "edited file", "edited files");
    say_kept(in_way, "; ", "file in the way", "files in the way");
    return status;
}
