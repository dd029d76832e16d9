// fenpix import: edited pictures back into the game's files. Everything is read
// and checked first; a single refusal and nothing at all is written.
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <tuple>
#include "fenpix/commands.h"
#include "fenpix/game_files.h"
#include "fenpix/game_writes.h"
#include "fenpix/incoming.h"
#include "fenpix/output_files.h"
#include "pictures/conversion_rules.h"
#include "pictures/img_cif.h"
#include "pictures/picture_records.h"
#include "platform/files/files.h"
#include "textures/texture_writer.h"

namespace fs = std::filesystem;

namespace {

struct planned_picture {
    std::string label;  // "FILE picture N", for messages
    int index = 0;      // 0-based; the file's count appends
    int16_t x_offset = 0, y_offset = 0;
    incoming_picture picture;
    bool replaces = false;  // a picture of the file, whose offsets were these:
    int16_t old_x_offset = 0, old_y_offset = 0;
    bool offsets_only = false;  // its pixels are the ones it has
    manifest_picture* record = nullptr;  // its entry in the manifest, for a folder
};

// The picture the new one replaces, for the matching to keep its indices.
void set_current(incoming_options& options, const FEN_PICTURE& old)
{
    options.current_width = old.width;
    options.current_height = old.height;
    options.current = drawn_pixels(old);
}

// What the new picture is to the one it replaces: the same (nothing to write),
// new offsets only, or new pixels.
void compare_with(planned_picture& p, const FEN_PICTURE& old)
{
    p.replaces = true;
    p.old_x_offset = old.x_offset;
    p.old_y_offset = old.y_offset;
    p.offsets_only = p.picture.width == old.width && p.picture.height == old.height &&
                     std::ranges::equal(p.picture.indices, drawn_pixels(old));
}

bool is_unchanged(const planned_picture& p)
{
    return p.offsets_only && p.x_offset == p.old_x_offset && p.y_offset == p.old_y_offset;
}

std::string plural(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the line says besides the colours: the offsets moved, the pixels that
// went to another index of their colour, the blocks of several colours.
std::string details(const planned_picture& p)
{
    std::string line;
    if (p.replaces && (p.x_offset != p.old_x_offset || p.y_offset != p.old_y_offset))
        line += "; offsets " + std::to_string(p.old_x_offset) + "," + std::to_string(p.old_y_offset) + " -> " +
                std::to_string(p.x_offset) + "," + std::to_string(p.y_offset);
    if (p.picture.moved)
        line += "; " + plural(p.picture.moved, "pixel", "pixels") + " moved to another index of the same colour";
    if (p.picture.mixed_blocks) {
        const std::string side = std::to_string(p.picture.scale);
        line += "; " + std::to_string(p.picture.mixed_blocks) + " of its " + std::to_string(p.picture.blocks) +
                " blocks of " + side + " x " + side + " pixels " + (p.picture.mixed_blocks == 1 ? "was" : "were") +
                " not of one colour and took the most frequent (--strict-scale refuses them)";
    }
    return line;
}

struct planned_file {
    game_file file;
    std::vector<planned_picture> pictures;
    bool written = false;
};

// The file as the conversion rules see it: its records are kept as they are, so
// only a CIF file grows.
struct rules_target {
    std::vector<picture_size> sizes;
    target_summary summary;
};

rules_target rules_target_of(const game_file& file, bool exists)
{
    rules_target t;
    for (const FEN_PICTURE& p : file.records.pictures)
        t.sizes.push_back({p.width, p.height});
    t.summary.kind = file.kind == file_kind::texture ? target_kind::texture
                     : file.kind == file_kind::cif   ? target_kind::cif
                                                     : target_kind::img;
    t.summary.form = file.records.form;
    t.summary.rewrite = target_rewrite::records_kept;
    t.summary.exists = exists;
    t.summary.read = exists;
    t.summary.pictures = t.sizes;
    t.summary.goes_on = file.records.goes_on;
    return t;
}

// The rules of the conversion: where a picture may go and at what size.
std::string check_place(const game_file& file, const planned_picture& p, bool resize, bool exists)
{
    const incoming_picture& in = p.picture;
    const rules_target target = rules_target_of(file, exists);
    const replace_check check = check_replacement(target.summary, p.index + 1, in.width, in.height);
    if (check.reason == replace_reason::size_differs) {
        if (!resize)
            return replace_message(check) + " (--resize lets it change, which may upset the game)";
    } else if (!check.ok()) {
        return replace_message(check);
    }
    if (file.kind == file_kind::texture)
        return {};
    // The writer's own guard, which also holds the pixels to the size.
    picture_change change{p.index, p.x_offset, p.y_offset, in.width, in.height, in.indices};
    return check_picture_change(file.records, change);
}

// The texture writer's records and its piece come from `work`.
std::vector<uint8_t> new_bytes(const planned_file& plan, heap& work)
{
    const game_file& file = plan.file;
    if (file.kind == file_kind::texture) {
        std::vector<texture_change> changes;
        for (const planned_picture& p : plan.pictures)
            changes.push_back({p.index, p.x_offset, p.y_offset, p.picture.indices});
        // A change the writer refuses gives no bytes, which do not read back.
        std::vector<uint8_t> bytes;
        (void)rewrite_texture(file.bytes, file.texture, changes, work, bytes);
        return bytes;
    }
    std::vector<picture_change> changes;
    for (const planned_picture& p : plan.pictures)
        changes.push_back({p.index, p.x_offset, p.y_offset, p.picture.width, p.picture.height, p.picture.indices,
                           p.offsets_only});
    // What the user did not change stays as it is, byte for byte.
    return write_picture_file(file.records.view(file.bytes), changes, record_form::keep_unchanged).bytes;
}

// A rewritten general-form file whose name holds ".IMG" must not come out at the
// size of a headerless full-screen form: the game would read it as one.
std::string check_file_size(const planned_file& plan, size_t new_size)
{
    if (plan.file.kind == file_kind::texture || plan.file.records.form != img_form::records)
        return {};
    if (reader_options(plan.file.path, plan.file.kind, new_size).form != img_form::records)
        return "the file would be " + std::to_string(new_size) +
               " bytes long, which the game takes for a headerless 320 x 200 picture";
    return {};
}

// The new bytes read back as the pictures they should hold: a last guard against
// a fault of ours ever reaching the user's file.
bool reads_back(const planned_file& plan, const std::vector<uint8_t>& bytes, heap& pictures_heap)
{
    picture_file records;
    if (plan.file.kind == file_kind::texture) {
        texture_layout layout;
        if (!read_texture_layout(bytes, layout, pictures_heap).empty() ||
            layout.pictures.size() != plan.file.records.pictures.size())
            return false;
        for (const planned_picture& p : plan.pictures)
            if (texture_pixels(bytes, layout.pictures[static_cast<size_t>(p.index)]) != p.picture.indices)
                return false;
        return true;
    }
    if (read_picture_file(bytes, reader_options(plan.file.path, plan.file.kind, bytes.size()), pictures_heap, records).error !=
        fenpic_error::none)
        return false;
    for (const planned_picture& p : plan.pictures) {
        if (static_cast<size_t>(p.index) >= records.pictures.size())
            return false;
        const FEN_PICTURE& r = records.pictures[static_cast<size_t>(p.index)];
        if (!std::ranges::equal(drawn_pixels(r), p.picture.indices) || r.x_offset != p.x_offset ||
            r.y_offset != p.y_offset)
            return false;
    }
    return true;
}

void report(const planned_picture& p)
{
    if (p.offsets_only) {
        std::printf("%s: written, its pixels as they were%s\n", p.label.c_str(), details(p).c_str());
        return;
    }
    if (p.picture.kept_indices) {
        std::printf("%s: written, drawn in the game palette: every index kept%s\n", p.label.c_str(),
                    details(p).c_str());
        return;
    }
    const match_stats& s = p.picture.stats;
    std::printf("%s: written, %d colour%s without an exact match, mean difference %.4f, largest %.4f (OKLab)%s\n",
                p.label.c_str(), s.inexact_colours, s.inexact_colours == 1 ? "" : "s", s.mean_distance,
                static_cast<double>(s.largest_distance), details(p).c_str());
}

// A picture that comes back as it is, said when an enlarged export's blocks
// were not each of one colour (an edit drawn finer than the blocks is lost).
void report_unchanged(const planned_picture& p)
{
    if (p.picture.mixed_blocks)
        std::printf("%s: unchanged%s\n", p.label.c_str(), details(p).c_str());
}

// The checks a file to be written must pass before the import writes anything:
// the new bytes are of a size the game reads as meant and read back as written,
// the file may be replaced, and its backup name is free or holds a copy. The
// refusals, each with the file's name.
std::vector<std::string> check_writes(const planned_file& plan, const std::string& label, bool no_backup,
                                      heap& pictures_heap)
{
    std::vector<std::string> refusals;
    const std::vector<uint8_t> bytes = new_bytes(plan, pictures_heap);
    const std::string& path = plan.file.path.string();
    if (std::string why = check_file_size(plan, bytes.size()); !why.empty())
        refusals.push_back(label + ": " + why);
    else if (!reads_back(plan, bytes, pictures_heap))
        refusals.push_back(path + ": the rewritten file would not read back as written; left as it was");
    if (std::string why = check_replace(plan.file.path); !why.empty())
        refusals.push_back(why);
    std::error_code ec;
    if (!no_backup && fs::exists(plan.file.path, ec))
        if (std::string why = check_backup(plan.file.path); !why.empty())
            refusals.push_back(why + "; " + path + " left as it was (--no-backup writes without one)");
    return refusals;
}

// The locks of every file an import writes, all taken before its first write, in
// the order of the files' device and inode (names not yet taken last, by name):
// two imports at once never hold one file each that the other needs, so one of
// them has them all. Each file is then read again under its lock: it must still be
// the one planned from. The refusals; with any, the locks are let go.
std::vector<std::string> lock_all(std::vector<planned_file>& plans, std::vector<std::unique_ptr<file_lock>>& locks)
{
    struct to_lock {
        bool exists;
        dev_t device;
        ino_t inode;
        planned_file* plan;
    };
    std::vector<to_lock> order;
    for (planned_file& plan : plans) {
        if (plan.pictures.empty())
            continue;
        struct stat st {};
        const bool exists = stat(plan.file.path.c_str(), &st) == 0;
        order.push_back({exists, exists ? st.st_dev : 0, exists ? st.st_ino : 0, &plan});
    }
    std::ranges::sort(order, [](const to_lock& a, const to_lock& b) {
        if (a.exists != b.exists)
            return a.exists;
        if (a.exists)
            return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
        return a.plan->file.path < b.plan->file.path;
    });
    std::vector<std::string> refusals;
    for (const to_lock& l : order) {
        const fs::path& path = l.plan->file.path;
        auto lock = std::make_unique<file_lock>(name_policy::exact, path.c_str());
        if (lock->in_use()) {
            refusals.push_back(path.string() + ": " + lock->error().what + "; left as it was");
            break;  // the other run has the rest, or will have
        }
        locks.push_back(std::move(lock));
        std::vector<uint8_t> now;
        std::error_code ec;
        if (fs::exists(path, ec) ? (!read_bytes(path, now).empty() || now != l.plan->file.bytes)
                                 : !l.plan->file.bytes.empty())
            refusals.push_back(path.string() + ": changed while it was being imported into; left as it was");
    }
    if (!refusals.empty())
        locks.clear();
    return refusals;
}

// Writes every planned file, each under the lock lock_all took: backup, new bytes,
// report, then `written` (the manifest brought up to date). The status of it all.
int write_all(std::vector<planned_file>& plans, bool no_backup, heap& pictures_heap,
              const std::function<std::string(const planned_file&)>& written = {})
{
    int status = exit_ok;
    for (planned_file& plan : plans) {
        if (plan.pictures.empty())
            continue;
        const std::vector<uint8_t> bytes = new_bytes(plan, pictures_heap);
        if (!reads_back(plan, bytes, pictures_heap)) {
            complain(plan.file.path.string() + ": the rewritten file would not read back as written; left as it was");
            status = exit_failed;
            continue;
        }
        std::error_code ec;
        if (!no_backup && fs::exists(plan.file.path, ec)) {
            std::string why;
            switch (make_backup(plan.file.path, why)) {
            case backup_result::made:
                std::printf("%s: backup %s made\n", plan.file.path.c_str(), backup_path(plan.file.path).c_str());
                break;
            case backup_result::already_there:
                std::printf("%s: backup %s already exists, kept as it is\n", plan.file.path.c_str(),
                            backup_path(plan.file.path).c_str());
                break;
            case backup_result::failed:
                complain(why + "; " + plan.file.path.string() + " left as it was (--no-backup writes without one)");
                status = exit_failed;
                continue;
            }
        }
        if (std::string why = publish(plan.file.path, bytes); !why.empty()) {
            complain(why);
            status = exit_failed;
            continue;
        }
        plan.written = true;
        for (const planned_picture& p : plan.pictures)
            report(p);
        if (written)
            if (std::string why = written(plan); !why.empty()) {
                complain(why);
                status = exit_failed;
            }
    }
    return status;
}

// A manifest entry made to say what the game file now holds for its picture.
void record(manifest_picture& mp, std::span<const uint8_t> pixels, int width, int height, int x_offset, int y_offset)
{
    mp.checksum = pixel_checksum(pixels);
    mp.width = width;
    mp.height = height;
    mp.x_offset = x_offset;
    mp.y_offset = y_offset;
}

// Where an entry's game file is now: from the manifest's folder when it is there
// (the two folders moved together), else where it was exported from.
std::string game_file_of(const fs::path& dir, const manifest_file& m)
{
    std::error_code ec;
    if (!m.source_relative.empty()) {
        const fs::path relative = dir / m.source_relative;
        if (fs::exists(relative, ec))
            return relative.lexically_normal().string();
    }
    return m.source;
}

int import_folder(const import_options& options, heap& pictures_heap)
{
    std::vector<manifest_file> manifest;
    const fs::path dir(options.dir);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        complain(options.dir + (fs::exists(dir, ec) ? ": not a folder; a PICTURE needs the FILE it goes into"
                                                    : ": no such folder"));
        return exit_failed;
    }
    if (!fs::exists(dir / manifest_name, ec)) {
        complain(options.dir + ": no " + manifest_name + " (a folder made by fenpix export)");
        return exit_failed;
    }
    if (std::string why = load_manifest(dir, manifest); !why.empty()) {
        complain(why);
        return exit_failed;
    }
    std::vector<std::string> refusals;
    std::vector<planned_file> plans;
    size_t unchanged = 0;
    // Pictures a run cut off wrote without the manifest knowing: their records as
    // the game file has them.
    std::vector<std::pair<manifest_picture*, manifest_picture>> already_imported;
    // Each game file by its device and inode, and the name the manifest first gave it.
    std::map<std::pair<dev_t, ino_t>, std::string> named;
    progress_line progress("import", manifest.size());
    size_t done = 0;
    for (manifest_file& m : manifest) {
        progress.step(++done);
        planned_file plan;
        const std::string source_file = game_file_of(dir, m);
        const auto kind = kind_from_name(source_file);
        if (!kind) {
            refusals.push_back(source_file + ": not an IMG, CIF or texture file by its name");
            continue;
        }
        if (std::string why = load_game_file(source_file, *kind, pictures_heap, plan.file); !why.empty()) {
            refusals.push_back(source_file + ": " + why);
            continue;
        }
        if (struct stat st {}; stat(source_file.c_str(), &st) == 0)
            if (const auto [it, first] = named.try_emplace({st.st_dev, st.st_ino}, source_file); !first) {
                refusals.push_back(source_file + ": the same file as " + it->second +
                                   ", which the manifest names too (one entry a file)");
                continue;
            }
        vga_bytes game = m.palette;
        if (options.palette)
            if (std::string why = load_palette_file(*options.palette, game); !why.empty()) {
                refusals.push_back(why);
                break;
            }
        for (manifest_picture& mp : m.pictures) {
            planned_picture p;
            p.label = source_file + " picture " + std::to_string(mp.picture);
            p.index = mp.picture - 1;
            p.record = &mp;
            if (p.index < 0 || static_cast<size_t>(p.index) >= plan.file.records.pictures.size()) {
                refusals.push_back(p.label + ": the file no longer holds it");
                continue;
            }
            const FEN_PICTURE& old = plan.file.records.pictures[static_cast<size_t>(p.index)];
            const std::string conflict = p.label + ": changed in the game file since it was exported";
            // A change of the game's since the export, unless it is the picture coming
            // in (an import cut off after it wrote the file, before the manifest).
            const bool as_exported = pixel_checksum(drawn_pixels(old)) == mp.checksum;
            incoming_options in_options;
            in_options.dither = options.dither;
            in_options.transparent = options.transparent;
            in_options.scale = mp.scale;
            in_options.strict_scale = options.strict_scale;
            set_current(in_options, old);
            const fs::path source = dir / mp.output;
            // A picture taken out of the folder is one the user did not want back.
            if (!fs::exists(source, ec)) {
                if (!as_exported) {
                    refusals.push_back(conflict);
                    continue;
                }
                ++unchanged;
                std::printf("%s: %s is not in the folder, the picture stays as it is\n", p.label.c_str(),
                            mp.output.c_str());
                continue;
            }
            if (std::string why = read_incoming(source, game, in_options, p.picture); !why.empty()) {
                refusals.push_back(p.label + " (" + source.string() + "): " + why);
                continue;
            }
            p.x_offset = p.picture.offsets.present ? static_cast<int16_t>(p.picture.offsets.x) : old.x_offset;
            p.y_offset = p.picture.offsets.present ? static_cast<int16_t>(p.picture.offsets.y) : old.y_offset;
            if (p.picture.offsets.present &&
                (p.picture.offsets.x != p.x_offset || p.picture.offsets.y != p.y_offset)) {
                refusals.push_back(p.label + ": its grAb offsets do not fit the game's 16 bits");
                continue;
            }
            compare_with(p, old);
            if (is_unchanged(p)) {
                const bool offsets_recorded =
                    !p.picture.offsets.present || (old.x_offset == mp.x_offset && old.y_offset == mp.y_offset);
                if (as_exported && offsets_recorded) {
                    report_unchanged(p);
                    ++unchanged;
                } else {
                    std::printf("%s: already imported\n", p.label.c_str());
                    manifest_picture now = mp;
                    record(now, drawn_pixels(old), old.width, old.height, old.x_offset, old.y_offset);
                    already_imported.emplace_back(&mp, now);
                }
                continue;
            }
            if (!as_exported) {
                refusals.push_back(conflict);
                continue;
            }
            if (std::string why = check_place(plan.file, p, options.resize, true); !why.empty()) {
                refusals.push_back(p.label + ": " + why);
                continue;
            }
            plan.pictures.push_back(std::move(p));
        }
        if (!plan.pictures.empty())
            for (std::string& why : check_writes(plan, source_file, options.no_backup, pictures_heap))
                refusals.push_back(std::move(why));
        plans.push_back(std::move(plan));
    }
    progress.finish();
    std::vector<std::unique_ptr<file_lock>> locks;
    if (refusals.empty())
        refusals = lock_all(plans, locks);
    if (!refusals.empty()) {
        for (const std::string& r : refusals)
            complain(r);
        complain("nothing written");
        return exit_failed;
    }
    int status = exit_ok;
    // The manifest says what is in the game after every file, so that a run cut
    // off anywhere is finished by the next: put in place in one step, and synced
    // as the game file is.
    auto save = [&] { return save_manifest(dir, manifest, true); };
    for (auto& [mp, now] : already_imported)
        *mp = now;
    if (!already_imported.empty())
        if (std::string why = save(); !why.empty()) {
            complain(why);
            status = exit_failed;
        }
    status = std::max(status, write_all(plans, options.no_backup, pictures_heap, [&](const planned_file& plan) {
                          for (const planned_picture& p : plan.pictures)
                              record(*p.record, p.picture.indices, p.picture.width, p.picture.height, p.x_offset,
                                     p.y_offset);
                          return save();
                      }));
    size_t changed = 0;
    for (const planned_file& plan : plans)
        if (plan.written)
            changed += plan.pictures.size();
    std::printf("%zu picture%s written, %zu unchanged%s\n", changed, changed == 1 ? "" : "s", unchanged,
                already_imported.empty() ? "" : (", " + std::to_string(already_imported.size()) + " already imported").c_str());
    return status;
}

int import_one(const import_options& options, heap& pictures_heap)
{
    const fs::path target(options.target);
    const auto kind = kind_from_name(target);
    if (!kind) {
        complain(options.target + ": not an IMG, CIF or texture file by its name");
        return exit_usage;
    }
    planned_file plan;
    std::error_code ec;
    const bool exists = fs::exists(target, ec);
    if (exists) {
        if (std::string why = load_game_file(target, *kind, pictures_heap, plan.file); !why.empty()) {
            complain(options.target + ": " + why + "; nothing written");
            return exit_failed;
        }
    } else {
        plan.file.path = target;
        plan.file.kind = *kind;
    }
    const int count = static_cast<int>(plan.file.records.pictures.size());
    planned_picture p;
    if (options.append)
        p.index = count;
    else if (options.at)
        p.index = *options.at - 1;
    else if (count <= 1)
        p.index = 0;
    else {
        complain(options.target + " holds " + std::to_string(count) + " pictures: give --at N or --append");
        return exit_usage;
    }
    p.label = options.target + " picture " + std::to_string(p.index + 1);
    if (const replace_check place = check_position(rules_target_of(plan.file, exists).summary, p.index + 1);
        !place.ok()) {
        complain(p.label + ": " + replace_message(place) + "; nothing written");
        return exit_failed;
    }

    vga_bytes game{};
    std::string from;
    if (std::string why = palette_for(plan.file, options.palette, game, from); !why.empty()) {
        complain(options.target + ": " + why + "; nothing written");
        return exit_failed;
    }
    incoming_options in_options;
    in_options.dither = options.dither;
    in_options.transparent = options.transparent;
    if (p.index < count)
        set_current(in_options, plan.file.records.pictures[static_cast<size_t>(p.index)]);
    if (std::string why = read_incoming(options.picture, game, in_options, p.picture); !why.empty()) {
        complain(p.label + " (" + options.picture + "): " + why + "; nothing written");
        return exit_failed;
    }
    if (p.index < count) {
        const FEN_PICTURE& old = plan.file.records.pictures[static_cast<size_t>(p.index)];
        p.x_offset = old.x_offset;
        p.y_offset = old.y_offset;
    } else if (count > 0) {
        // A picture added after the last: the offsets the game's converter gives it.
        p.x_offset = static_cast<int16_t>(p.picture.width / 2);
        p.y_offset = static_cast<int16_t>(p.picture.height);
    }
    if (p.picture.offsets.present) {
        p.x_offset = static_cast<int16_t>(p.picture.offsets.x);
        p.y_offset = static_cast<int16_t>(p.picture.offsets.y);
    }
    if (std::string why = check_place(plan.file, p, options.resize, exists); !why.empty()) {
        complain(p.label + ": " + why + "; nothing written");
        return exit_failed;
    }
    if (p.index < count) {
        compare_with(p, plan.file.records.pictures[static_cast<size_t>(p.index)]);
        if (is_unchanged(p)) {
            std::printf("%s: unchanged, nothing written\n", p.label.c_str());
            return exit_ok;
        }
    }
    plan.pictures.push_back(std::move(p));
    std::vector<std::string> refusals = check_writes(plan, plan.pictures.back().label, options.no_backup, pictures_heap);
    std::vector<planned_file> plans;
    plans.push_back(std::move(plan));
    std::vector<std::unique_ptr<file_lock>> locks;
    if (refusals.empty())
        refusals = lock_all(plans, locks);
    if (!refusals.empty()) {
        for (const std::string& r : refusals)
            complain(r + "; nothing written");
        return exit_failed;
    }
    return write_all(plans, options.no_backup, pictures_heap);
}

}  // namespace

int run_import(const import_options& options)
{
    heap pictures_heap;  // the game files' pictures, freed with the plans before it goes
    return options.dir.empty() ? import_one(options, pictures_heap) : import_folder(options, pictures_heap);
}
