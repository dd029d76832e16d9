// fenpix export: every picture of every file, one output file each, in parallel
// over the files; then the manifest.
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
#include "fenpix/manifest.h"
#include "fenpix/output_files.h"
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

struct file_result {
    manifest_file entry;
    std::string error;
    bool written = false;
};

file_result export_one(const found_file& f, const export_options& options, heap& pictures_heap)
{
    file_result result;
    game_file file;
    if (std::string why = load_game_file(f.path, f.kind, pictures_heap, file); !why.empty()) {
        result.error = f.path.string() + ": " + why;
        return result;
    }
    std::string from;
    if (std::string why = palette_for(file, options.palette, result.entry.palette, from); !why.empty()) {
        result.error = f.path.string() + ": " + why;
        return result;
    }
    std::array<rgb8, 256> colours;
    for (int i = 0; i < 256; ++i)
        colours[static_cast<size_t>(i)] = game_colour(result.entry.palette, i);

    std::error_code ec;
    const fs::path source = fs::absolute(f.path, ec).lexically_normal();
    result.entry.source = source.string();
    result.entry.source_relative =
        source.lexically_relative(fs::absolute(options.out_dir, ec).lexically_normal()).generic_string();
    result.entry.kind = kind_name(f.kind);
    result.entry.palette_from = from;
    const fs::path out_folder = fs::path(options.out_dir) / f.relative.parent_path();
    heap work(export_work_bytes);
    fs::create_directories(out_folder, ec);
    int number = 0;
    for (const FEN_PICTURE& p : file.records.pictures) {
        ++number;
        const std::string name = output_name(f.relative.filename().string(), number, options.format);
        const fs::path out_path = out_folder / name;
        if (p.width == 0 || p.height == 0) {
            result.error = f.path.string() + ": picture " + std::to_string(number) + " has no pixels (" +
                           std::to_string(p.width) + " x " + std::to_string(p.height) + "), not exported";
            continue;
        }
        const std::vector<uint8_t> enlarged = options.scale > 1 ? scaled(p, options.scale) : std::vector<uint8_t>{};
        const std::span<const uint8_t> pixels = options.scale > 1 ? enlarged : drawn_pixels(p);
        const uint32_t w = uint32_t{p.width} * static_cast<uint32_t>(options.scale);
        const uint32_t h = uint32_t{p.height} * static_cast<uint32_t>(options.scale);
        std::vector<uint8_t> bytes;
        if (options.format == "pcx") {
            if (w > 65535 || h > 65535) {
                result.error = out_path.string() + ": too large for a PCX file";
                continue;
            }
            encode_pcx(static_cast<uint16_t>(w), static_cast<uint16_t>(h), pixels, result.entry.palette, work,
                       [&bytes](std::span<const uint8_t> piece) {
                           bytes.insert(bytes.end(), piece.begin(), piece.end());
                           return true;
                       });
        } else {
            bytes = encode_indexed_png(w, h, pixels, colours, {true, p.x_offset, p.y_offset});
        }
        if (std::string why = write_output_file(out_path, bytes); !why.empty()) {
            result.error = out_path.string() + ": " + why;
            continue;
        }
        result.entry.pictures.push_back({(f.relative.parent_path() / name).generic_string(), number, p.width,
                                         p.height, p.x_offset, p.y_offset, options.scale,
                                         pixel_checksum(drawn_pixels(p))});
    }
    result.written = true;
    return result;
}

}  // namespace

int run_export(const export_options& options)
{
    int status = exit_ok;
    const std::vector<found_file> found = find_and_report(options.paths, status);
    // A mistyped path must not leave an empty export folder behind.
    if (found.empty()) {
        complain("no IMG, CIF or texture file found; nothing exported");
        return exit_failed;
    }

    // Two arguments may bring files to the same place: refuse before writing anything.
    std::map<fs::path, fs::path> places;
    for (const found_file& f : found) {
        const auto [at, fresh] = places.emplace(f.relative, f.path);
        if (!fresh) {
            complain(f.path.string() + " and " + at->second.string() + " would both be exported as " +
                     f.relative.string() + "; export them into different folders");
            return exit_usage;
        }
    }
    std::error_code ec;
    fs::create_directories(options.out_dir, ec);
    if (!fs::is_directory(options.out_dir, ec)) {
        complain(options.out_dir + ": cannot make the folder");
        return exit_failed;
    }

    std::vector<file_result> results(found.size());
    std::atomic<size_t> done{0};
    progress_line progress("export", found.size());
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    heap pictures_heap;  // every thread's pictures
    for_each_in_parallel(found.size(), options.jobs ? options.jobs : cores, [&](size_t i) {
        results[i] = export_one(found[i], options, pictures_heap);
        progress.step(++done);
    });
    progress.finish();

    std::vector<manifest_file> manifest;
    std::string why = load_manifest(options.out_dir, manifest);
    std::set<std::string> sources;
    for (const file_result& r : results)
        if (r.written)
            sources.insert(r.entry.source);
    // Entries of an earlier export into the same folder stay, unless exported again now,
    // from where they were or from where they are now (the folders moved since).
    const fs::path out_dir = fs::absolute(options.out_dir, ec).lexically_normal();
    std::erase_if(manifest, [&](const manifest_file& m) {
        return sources.count(m.source) > 0 ||
               (!m.source_relative.empty() && sources.count((out_dir / m.source_relative).lexically_normal().string()) > 0);
    });
    size_t pictures = 0;
    for (file_result& r : results) {
        if (!r.error.empty()) {
            complain(r.error);
            status = exit_failed;
        }
        if (r.written) {
            pictures += r.entry.pictures.size();
            manifest.push_back(std::move(r.entry));
        }
    }
    if (std::string failed = save_manifest(options.out_dir, manifest); !failed.empty()) {
        complain(failed);
        status = exit_failed;
    }
    std::printf("%zu pictures of %zu files exported to %s\n", pictures, sources.size(), shown(options.out_dir).c_str());
    return status;
}
