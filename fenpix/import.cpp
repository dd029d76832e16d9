// fenpix import: edited pictures back into the game's files. Everything is read
// and checked first; a single refusal and nothing at all is written.
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <thread>
#include <tuple>
#include <libdeflate.h>
#include "fenpix/commands.h"
#include "fenpix/game_files.h"
#include "fenpix/game_root.h"
#include "fenpix/game_writes.h"
#include "fenpix/import_ahead.h"
#include "fenpix/incoming.h"
#include "fenpix/output_files.h"
#include "fenpix/picture_import.h"
#include "pictures/conversion_rules.h"
#include "pictures/img_cif.h"
#include "pictures/picture_records.h"
#include "platform/files/files.h"
#include "platform/files/files_batch.h"
#include "platform/files/files_copy.h"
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
    // A folder's import lets go of the pixels of a picture once its file is
    // checked (dropped), and reads the picture again for the write: where it is
    // read from and how, and what it must come to.
    std::filesystem::path source;
    vga_bytes game{};
    int scale = 1;
    bool appended = false;  // an unlisted picture appended: read as new
    bool dropped = false;
    size_t pixels = 0;
    uint32_t crc = 0;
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
    // A folder's import lets go of a file's bytes and records once it is planned
    // and checked (released), keeping what tells the file again: its pictures,
    // size and checksums. The write reads it again under its lock.
    bool released = false;
    size_t count = 0;  // its pictures, once released
    size_t size = 0;
    uint32_t crc = 0, adler = 0;
    bool checked = false;  // check_writes has run: its refusals
    std::vector<std::string> write_refusals;
    std::optional<record_compression> compress;  // --compress; none: auto
};

size_t picture_count(const planned_file& plan)
{
    return plan.released ? plan.count : plan.file.records.pictures.size();
}

// The file's bytes and records go; what the write must know of it stays.
void release(planned_file& plan)
{
    if (plan.released)
        return;
    plan.count = plan.file.records.pictures.size();
    plan.size = plan.file.bytes.size();
    plan.crc = libdeflate_crc32(0, plan.file.bytes.data(), plan.file.bytes.size());
    plan.adler = libdeflate_adler32(1, plan.file.bytes.data(), plan.file.bytes.size());
    game_file kept;
    kept.path = std::move(plan.file.path);
    kept.kind = plan.file.kind;
    plan.file = std::move(kept);
    plan.released = true;
}

// The bytes are the ones the file was planned from.
bool same_bytes(const planned_file& plan, const std::vector<uint8_t>& now)
{
    if (!plan.released)
        return now == plan.file.bytes;
    return now.size() == plan.size && libdeflate_crc32(0, now.data(), now.size()) == plan.crc &&
           libdeflate_adler32(1, now.data(), now.size()) == plan.adler;
}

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

// A refusal of the place, saying of a file that goes on past picture 100 how far.
std::string place_message(const game_file& file, const replace_check& check)
{
    if (check.reason == replace_reason::file_full && file.records.goes_on)
        return "no picture can be added: " + records_not_read(file.records);
    return replace_message(check);
}

// The rules of the conversion: where a picture may go and at what size.
// Offsets the picture file carries (grAb, oFFs, caNv) win over the ones it would get.
void take_offsets_given(planned_picture& p)
{
    if (p.picture.offsets.present) {
        p.x_offset = static_cast<int16_t>(p.picture.offsets.x);
        p.y_offset = static_cast<int16_t>(p.picture.offsets.y);
    }
}

// The rules alone, for a picture of width x height at `index`: asked again before
// a picture's pixels are decoded, so one refused for its size costs only its header.
std::string size_refusal(const game_file& file, int index, uint32_t width, uint32_t height, bool resize, bool exists)
{
    const rules_target target = rules_target_of(file, exists);
    const replace_check check = check_replacement(target.summary, index + 1, width, height);
    if (check.reason == replace_reason::size_differs) {
        if (!resize)
            return replace_message(check) + " (--resize lets it change, which may upset the game)";
    } else if (!check.ok()) {
        return place_message(file, check);
    }
    return {};
}

std::string check_place(const game_file& file, const planned_picture& p, bool resize, bool exists)
{
    const incoming_picture& in = p.picture;
    if (std::string why = size_refusal(file, p.index, in.width, in.height, resize, exists); !why.empty())
        return why;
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
                           p.offsets_only, plan.compress});
    // What the user did not change stays as it is, byte for byte.
    picture_file_view view = file.records.view(file.bytes);
    view.cif = file.kind == file_kind::cif;
    return write_picture_file(view, changes, record_form::keep_unchanged).bytes;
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

std::string report_text(const planned_picture& p)
{
    if (p.offsets_only)
        return p.label + ": written, its pixels as they were" + details(p);
    if (p.picture.kept_indices)
        return p.label + ": written, drawn in the game palette: every index kept" + details(p);
    const match_stats& s = p.picture.stats;
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "%d colour%s without an exact match, mean difference %.4f, largest %.4f (OKLab)",
                  s.inexact_colours, s.inexact_colours == 1 ? "" : "s", s.mean_distance,
                  static_cast<double>(s.largest_distance));
    return p.label + ": written, " + numbers + details(p);
}

void report(const planned_picture& p)
{
    std::printf("%s\n", report_text(p).c_str());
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
std::vector<std::string> lock_all(std::vector<planned_file>& plans, std::vector<std::unique_ptr<file_lock>>& locks,
                                  const std::function<void()>& before_locking)
{
    if (before_locking)
        before_locking();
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
        if (fs::exists(path, ec) ? (!read_bytes(path, now).empty() || !same_bytes(*l.plan, now))
                                 : !same_bytes(*l.plan, {}))
            refusals.push_back(path.string() + ": changed while it was being imported into; left as it was");
    }
    if (!refusals.empty())
        locks.clear();
    return refusals;
}

// The new bytes of one file of a batch, or why it is left as it was.
struct prepared_write {
    std::vector<uint8_t> bytes;
    std::string complaint;
    bool exists = false;
};

// Under its lock: a released file read again (it must be the one planned from),
// its new bytes made and read back as written.
// The pictures of a plan whose pixels were let go of, read again as they were
// read for the plan (`options`: the import's); why not, when one is no longer what
// it was.
std::string read_again(planned_file& plan, const import_options& options)
{
    for (planned_picture& p : plan.pictures) {
        if (!p.dropped)
            continue;
        incoming_options in_options;
        in_options.dither = options.dither;
        in_options.transparent = options.transparent;
        if (!p.appended) {
            in_options.scale = p.scale;
            in_options.strict_scale = options.strict_scale;
            set_current(in_options, plan.file.records.pictures.at(static_cast<size_t>(p.index)));
        }
        incoming_picture again;
        if (!read_incoming(p.source, p.game, in_options, again).empty() || again.indices.size() != p.pixels ||
            libdeflate_crc32(0, again.indices.data(), again.indices.size()) != p.crc)
            return shown(p.source) + ": changed while it was being imported; " + plan.file.path.string() +
                   " left as it was";
        p.picture.indices = std::move(again.indices);
    }
    return {};
}

// The pixels of the plan's pictures go, but for what tells them again.
void drop_pixels(planned_file& plan)
{
    for (planned_picture& p : plan.pictures) {
        if (!p.dropped) {
            p.pixels = p.picture.indices.size();
            p.crc = libdeflate_crc32(0, p.picture.indices.data(), p.picture.indices.size());
            p.dropped = true;
        }
        std::vector<uint8_t>().swap(p.picture.indices);
    }
}

prepared_write prepare_write(planned_file& plan, heap& pictures_heap, const import_options* options)
{
    prepared_write out;
    std::error_code ec;
    out.exists = fs::exists(plan.file.path, ec);
    if (plan.released) {
        game_file now;
        if (std::string why = load_game_file(plan.file.path, plan.file.kind, pictures_heap, now);
            !why.empty() || !same_bytes(plan, now.bytes) || now.records.pictures.size() != plan.count) {
            out.complaint = plan.file.path.string() + ": changed while it was being imported into; left as it was";
            return out;
        }
        plan.file = std::move(now);
        plan.released = false;
        if (options)
            if (std::string why = read_again(plan, *options); !why.empty()) {
                out.complaint = why;
                release(plan);
                return out;
            }
    }
    out.bytes = new_bytes(plan, pictures_heap);
    if (!reads_back(plan, out.bytes, pictures_heap)) {
        out.complaint = plan.file.path.string() + ": the rewritten file would not read back as written; left as it was";
        out.bytes.clear();
    }
    release(plan);
    return out;
}

// Writes every planned file, each under the lock lock_all took, in batches that
// share their syncs (replace_batch): backups and new bytes, then for each file in
// turn what it came to and `written` (the manifest brought up to date in memory),
// and after each batch `batch_done` (the manifests saved; `last` after the last
// batch). The status of it all.
int write_all(std::vector<planned_file>& plans, bool no_backup, heap& pictures_heap, unsigned jobs,
              const import_options* read_again_with,
              const std::function<std::string(const planned_file&)>& written = {},
              const std::function<std::string(bool last)>& batch_done = {})
{
    int status = exit_ok;
    std::vector<planned_file*> to_write;
    for (planned_file& plan : plans)
        if (!plan.pictures.empty())
            to_write.push_back(&plan);
    // The batches grow from one file, so the first files are in place (and the
    // manifest says so) as soon as they would be one by one.
    for (size_t first = 0, batch_size = 1; first < to_write.size();
         first += batch_size, batch_size = std::min(2 * batch_size, replace_batch::most_files)) {
        const size_t count = std::min(batch_size, to_write.size() - first);
        std::vector<prepared_write> prepared(count);
        replace_batch batch(name_policy::exact, count);
        for_each_in_parallel(count, jobs, [&](size_t i) {
            const planned_file& plan = *to_write[first + i];
            prepared[i] = prepare_write(*to_write[first + i], pictures_heap, read_again_with);
            if (!prepared[i].complaint.empty())
                return;
            const fs::path bak = backup_path(plan.file.path);
            // Whole blocks of zeros (a texture file's holes, read as zeros) stay holes.
            const std::vector<uint8_t>& bytes = prepared[i].bytes;
            batch.stage(
                i, plan.file.path.c_str(), [&](FILE* f) { return file_write_sparse(f, bytes.data(), bytes.size()); },
                !no_backup && prepared[i].exists ? bak.c_str() : nullptr);
            std::vector<uint8_t>().swap(prepared[i].bytes);
        });
        batch.commit();
        for (size_t i = 0; i < count; ++i) {
            planned_file& plan = *to_write[first + i];
            if (!prepared[i].complaint.empty()) {
                complain(prepared[i].complaint);
                status = exit_failed;
                continue;
            }
            const replace_batch::outcome& done = batch.result(i);
            if (done.backup_asked) {
                std::string why;
                switch (backup_result_of(plan.file.path, done.backup, why)) {
                case backup_result::made:
                    std::printf("%s: backup %s made\n", shown(plan.file.path).c_str(),
                                shown(backup_path(plan.file.path)).c_str());
                    break;
                case backup_result::already_there:
                    std::printf("%s: backup %s already exists, kept as it is\n", shown(plan.file.path).c_str(),
                                shown(backup_path(plan.file.path)).c_str());
                    break;
                case backup_result::failed:
                    complain(why + "; " + plan.file.path.string() + " left as it was (--no-backup writes without one)");
                    status = exit_failed;
                    continue;
                }
            }
            if (!done.replaced) {
                complain(publish_failure(plan.file.path, done.replaced));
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
            if (read_again_with)
                drop_pixels(plan);
        }
        if (batch_done)
            if (std::string why = batch_done(first + count == to_write.size()); !why.empty()) {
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
    mp.file_checksum.clear();  // the file is the user's now; its pixels tell
}

// A manifest found in the folder given or a folder below it, and its entries.
struct folder_manifest {
    fs::path dir;
    std::vector<manifest_file> files;
    bool changed = false;
};

bool is_picture_name(const fs::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png" || ext == ".pcx";
}

// The manifests of `dir` and of every folder below it, outermost first, and the
// PNG and PCX files there; errors of the walk and of the manifests into `refusals`.
void walk_export_folder(const fs::path& dir, std::vector<folder_manifest>& manifests, std::vector<fs::path>& pictures,
                        std::vector<std::string>& refusals)
{
    std::error_code ec;
    std::vector<fs::path> manifest_dirs;
    if (fs::exists(dir / manifest_name, ec))
        manifest_dirs.push_back(dir);
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        if (it->path().filename() == manifest_name && it->path().parent_path() != dir)
            manifest_dirs.push_back(it->path().parent_path());
        else if (is_picture_name(it->path()))
            pictures.push_back(it->path().lexically_normal());
    }
    if (ec)
        refusals.push_back(dir.string() + ": " + ec.message());
    std::sort(manifest_dirs.begin(), manifest_dirs.end(), [](const fs::path& a, const fs::path& b) {
        const auto depth = [](const fs::path& p) { return std::distance(p.begin(), p.end()); };
        return depth(a) != depth(b) ? depth(a) < depth(b) : a < b;
    });
    std::sort(pictures.begin(), pictures.end());
    for (const fs::path& d : manifest_dirs) {
        folder_manifest m;
        m.dir = d;
        if (std::string why = load_manifest(d, m.files); !why.empty())
            refusals.push_back(why);
        else
            manifests.push_back(std::move(m));
    }
}

// A name of the export form, NAME-NN.png or NAME-NN.pcx: NAME and NN (0 when it is not).
int export_number(const std::string& filename, std::string& name)
{
    const size_t dot = filename.rfind('.');
    const size_t dash = filename.rfind('-', dot);
    if (dot == std::string::npos || dash == std::string::npos || dot - dash < 3 || dot - dash > 4)
        return 0;
    int number = 0;
    for (size_t i = dash + 1; i < dot; ++i) {
        if (filename[i] < '0' || filename[i] > '9')
            return 0;
        number = number * 10 + (filename[i] - '0');
    }
    name = filename.substr(0, dash);
    return number;
}

// What the planning of a folder's import asks of a picture that costs: whether
// the game file holds it and as exported, whether its file is in the folder, and
// that file read and matched.
struct picture_ahead {
    bool in_range = false;
    bool as_exported = false;
    bool exists = false;
    std::string why;  // of read_incoming, when it exists
    incoming_picture picture;
};

// Those answers for every picture of an entry of a manifest in `here`, whose game
// file is `file`: the same whether worked out ahead on another thread or by the
// planning loop itself.
void plan_pictures(const manifest_file& m, const fs::path& here, const game_file& file, const vga_bytes& game,
                   const import_options& options, std::vector<picture_ahead>& out)
{
    out.clear();
    out.resize(m.pictures.size());
    std::error_code ec;
    for (size_t k = 0; k < m.pictures.size(); ++k) {
        const manifest_picture& mp = m.pictures[k];
        picture_ahead& a = out[k];
        const int index = mp.picture - 1;
        if (index < 0 || static_cast<size_t>(index) >= file.records.pictures.size())
            continue;
        a.in_range = true;
        const FEN_PICTURE& old = file.records.pictures[static_cast<size_t>(index)];
        a.as_exported = pixel_checksum(drawn_pixels(old)) == mp.checksum;
        const fs::path source = here / mp.output;
        a.exists = fs::exists(source, ec);
        if (!a.exists)
            continue;
        incoming_options in_options;
        in_options.dither = options.dither;
        in_options.transparent = options.transparent;
        in_options.scale = mp.scale;
        in_options.strict_scale = options.strict_scale;
        in_options.size_check = [&](uint32_t w, uint32_t h) {
            return size_refusal(file, index, w, h, options.resize, true);
        };
        set_current(in_options, old);
        a.why = read_incoming(source, game, in_options, a.picture);
    }
}

// An entry of a manifest as the planning loop meets it, and what is worked out
// for it ahead: for the first entry of each game file, the file read and its
// pictures planned.
struct entry_ahead {
    const manifest_file* m = nullptr;
    const fs::path* here = nullptr;
    std::string source_file;  // empty: the loop reads nothing for it
    file_kind kind = file_kind::img;
    fs::path same_file;
    bool first = false;  // the first entry of its game file
    bool last = false;   // the last
    bool worked = false;
    std::string load_error;
    game_file file;
    std::vector<picture_ahead> pictures;
};

int import_folder(const import_options& options, heap& pictures_heap)
{
    const fs::path dir = fs::path(options.dir).lexically_normal();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        complain(options.dir + (fs::exists(dir, ec) ? ": not a folder; a PICTURE needs the FILE it goes into"
                                                    : ": no such folder"));
        return exit_failed;
    }
    std::vector<std::string> refusals;
    std::vector<folder_manifest> manifests;
    std::vector<fs::path> in_folder;
    walk_export_folder(dir, manifests, in_folder, refusals);
    if (manifests.empty() && refusals.empty()) {
        complain(options.dir + ": no " + manifest_name + " (a folder made by fenpix export)");
        return exit_failed;
    }
    // Every file a manifest lists; what is left over is said, never passed over in silence.
    std::set<fs::path> listed;
    for (const folder_manifest& fm : manifests)
        for (const manifest_file& m : fm.files)
            for (const manifest_picture& mp : m.pictures)
                listed.insert((fm.dir / mp.output).lexically_normal());
    std::vector<fs::path> unlisted;
    for (const fs::path& p : in_folder)
        if (!listed.count(p))
            unlisted.push_back(p);
    std::vector<bool> unlisted_taken(unlisted.size(), false);

    // A game file two manifests list (an export of a sub-folder inside that of the
    // whole game) has one plan: a picture changed in either is taken, one changed
    // differently in both is refused.
    struct plan_place {
        std::vector<std::pair<size_t, size_t>> entries;  // (manifest, entry) of each listing
        fs::path appended_from;                          // the unlisted file appended, if any
        std::pair<size_t, size_t> appended_to;           // the listing it joins
        std::multimap<int, std::pair<size_t, size_t>> carried_by;  // a planned picture's index -> its listings
    };
    // The game folder each manifest's entries may be written into (one for them
    // all with --into), said before anything is read from it, and each entry's
    // game file under it (or why it has none).
    std::map<const manifest_file*, std::pair<fs::path, std::string>> game_files;  // entry -> its file, or why none
    std::vector<fs::path> roots_said;
    for (const folder_manifest& fm : manifests) {
        std::vector<manifest_entry> entries;
        for (const manifest_file& m : fm.files)
            entries.push_back({fm.dir, options.into ? fm.dir.lexically_relative(dir) : fs::path(), &m});
        game_root root;
        if (std::string why = find_game_root(entries, options.into, root); !why.empty()) {
            complain(why);
            complain("nothing written");
            return exit_failed;
        }
        const fs::path shown_root = fs::absolute(root.path, ec).lexically_normal();
        if (!root.path.empty() && std::find(roots_said.begin(), roots_said.end(), shown_root) == roots_said.end()) {
            std::printf("importing into the game folder %s\n", shown(shown_root).c_str());
            roots_said.push_back(shown_root);
        }
        for (const manifest_entry& e : entries) {
            if (e.file->pictures.empty())
                continue;  // nothing of it can be written
            fs::path target;
            std::string why = game_file_under(root, e, !options.into, target);
            game_files[e.file] = {target, why};
        }
    }
    std::map<fs::path, int> listings;
    for (const auto& [entry, file] : game_files)
        if (file.second.empty())
            ++listings[fs::weakly_canonical(fs::absolute(file.first, ec), ec)];
    std::vector<planned_file> plans;
    std::vector<plan_place> plan_places;
    std::map<fs::path, size_t> plan_of;  // game file -> its plan
    // Each game file by its device and inode, and the name of its plan: two names
    // of one file that are not one path (hard links) cannot share a plan.
    std::map<std::pair<dev_t, ino_t>, std::string> named;
    // Pictures a run cut off wrote without the manifest knowing: (manifest, entry,
    // picture) and the record as the game file has it.
    struct game_record {
        size_t manifest, entry;
        int picture;
        manifest_picture now;
    };
    std::vector<game_record> already_imported;
    size_t unchanged = 0, entries = 0;
    for (const folder_manifest& fm : manifests)
        entries += fm.files.size();
    // Each entry in the order the loop takes them; the first of each game file is
    // read and planned ahead on the threads, a bounded number ahead of the loop.
    std::vector<entry_ahead> ahead(entries);
    std::vector<size_t> entry_base;
    {
        std::map<fs::path, size_t> last_of;
        size_t e = 0;
        for (const folder_manifest& fm : manifests) {
            entry_base.push_back(e);
            for (const manifest_file& m : fm.files) {
                entry_ahead& a = ahead[e];
                a.m = &m;
                a.here = &fm.dir;
                const auto game_file = game_files.find(&m);
                if (game_file != game_files.end() && game_file->second.second.empty())
                    if (const auto kind = kind_from_name(game_file->second.first)) {
                        a.source_file = game_file->second.first.string();
                        a.kind = *kind;
                        a.same_file = fs::weakly_canonical(fs::absolute(a.source_file, ec), ec);
                        const auto [was, first] = last_of.insert_or_assign(a.same_file, e);
                        if (!first)
                            ahead[was->second].last = false;
                        a.first = first;
                        a.last = true;
                    }
                ++e;
            }
        }
        // No plan moves while the threads check the ones planned.
        plans.reserve(last_of.size());
    }
    vga_bytes given_palette{};
    const std::string palette_error =
        options.palette ? load_palette_file(*options.palette, given_palette) : std::string();
    const unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    auto pool = std::make_unique<work_ahead>(ahead.size(), jobs, static_cast<size_t>(jobs) + 1, [&](size_t e) {
        entry_ahead& a = ahead[e];
        if (!a.first)
            return;
        a.load_error = load_game_file(a.source_file, a.kind, pictures_heap, a.file);
        if (!a.load_error.empty())
            return;
        vga_bytes game = a.m->palette;
        if (options.palette && a.m->palette_from != "file") {
            if (!palette_error.empty())
                return;
            game = given_palette;
        }
        plan_pictures(*a.m, *a.here, a.file, game, options, a.pictures);
        a.worked = true;
    });
    // Once the last entry of a game file is planned, the file is checked (on the
    // threads) and let go of, but for what its writing needs.
    auto planned = [&](planned_file& plan) {
        if (plan.pictures.empty()) {
            release(plan);
            return;
        }
        pool->add_task([&plan, &pictures_heap, no_backup = options.no_backup] {
            plan.write_refusals = check_writes(plan, plan.file.path.string(), no_backup, pictures_heap);
            plan.checked = true;
            release(plan);
            drop_pixels(plan);
        });
    };
    // What an entry's work holds goes when the loop is done with the entry.
    struct entry_done {
        entry_ahead& a;
        planned_file* plan = nullptr;
        const std::function<void(planned_file&)>& planned;
        ~entry_done()
        {
            a.file = game_file{};
            std::vector<picture_ahead>().swap(a.pictures);
            if (a.last && plan)
                planned(*plan);
        }
    };
    const std::function<void(planned_file&)> planned_fn = planned;

    progress_line progress("import", entries, !options.quiet);
    size_t done = 0;
    for (size_t mi = 0; mi < manifests.size(); ++mi) {
    const folder_manifest& fm = manifests[mi];
    const fs::path& here = fm.dir;
    for (const manifest_file& m : fm.files) {
        progress.step(++done);
        const size_t entry_index = static_cast<size_t>(&m - fm.files.data());
        const size_t e = entry_base[mi] + entry_index;
        pool->wait_for(e);
        entry_ahead& a = ahead[e];
        entry_done finishing{a, nullptr, planned_fn};
        const auto game_file = game_files.find(&m);
        if (game_file == game_files.end())
            continue;
        if (const std::string& why = game_file->second.second; !why.empty()) {
            refusals.push_back(shown(game_file->second.first) + ": " + why);
            continue;
        }
        const std::string source_file = game_file->second.first.string();
        const auto kind = kind_from_name(source_file);
        if (!kind) {
            refusals.push_back(shown(source_file) + ": not an IMG, CIF or texture file by its name");
            continue;
        }
        const fs::path& same_file = a.same_file;
        const auto [known, fresh] = plan_of.emplace(same_file, plans.size());
        if (fresh) {
            plans.emplace_back().compress = options.compress;
            plan_places.emplace_back();
        }
        planned_file& plan = plans[known->second];
        plan_place& at = plan_places[known->second];
        finishing.plan = &plan;
        at.entries.emplace_back(mi, entry_index);
        if (fresh) {
            std::string why;
            if (a.first) {
                why = a.load_error;
                plan.file = std::move(a.file);
            } else {
                why = load_game_file(source_file, *kind, pictures_heap, plan.file);
            }
            if (!why.empty()) {
                refusals.push_back(shown(source_file) + ": " + why);
                continue;
            }
            if (struct stat st {}; stat(source_file.c_str(), &st) == 0)
                if (const auto [it, first] = named.try_emplace({st.st_dev, st.st_ino}, source_file); !first) {
                    refusals.push_back(source_file + ": the same file as " + it->second +
                                       ", which the manifest names too (one entry a file)");
                    continue;
                }
        }
        // The palette the export drew the pictures in; --palette for a file without its own.
        vga_bytes game = m.palette;
        if (options.palette && m.palette_from != "file") {
            if (!palette_error.empty()) {
                refusals.push_back(palette_error);
                break;
            }
            game = given_palette;
        }
        // The pictures as the threads planned them, or, for a game file met again
        // (or one they did not read), planned here.
        std::vector<picture_ahead> planned_here;
        if (!(fresh && a.first && a.worked))
            plan_pictures(m, here, plan.file, game, options, planned_here);
        std::vector<picture_ahead>& pictures = fresh && a.first && a.worked ? a.pictures : planned_here;
        for (size_t k = 0; k < m.pictures.size(); ++k) {
            const manifest_picture& mp = m.pictures[k];
            picture_ahead& pa = pictures[k];
            planned_picture p;
            p.label = shown(source_file) + " picture " + std::to_string(mp.picture);
            p.index = mp.picture - 1;
            if (!pa.in_range) {
                refusals.push_back(p.label + ": the file no longer holds it");
                continue;
            }
            const FEN_PICTURE& old = plan.file.records.pictures[static_cast<size_t>(p.index)];
            const std::string conflict = p.label + ": changed in the game file since it was exported";
            // A change of the game's since the export, unless it is the picture coming
            // in (an import cut off after it wrote the file, before the manifest).
            const bool as_exported = pa.as_exported;
            const fs::path source = here / mp.output;
            // Of a file listed twice, the copy that did not carry the last change
            // is older than the game file: left out while it is not edited.
            if (!as_exported && listings[same_file] > 1 && pa.exists && pa.why.empty() &&
                pixel_checksum(pa.picture.indices) == mp.checksum) {
                ++unchanged;
                std::printf("%s: %s is older than the game file, the picture stays as it is\n", p.label.c_str(),
                            shown(source).c_str());
                continue;
            }
            // A picture taken out of the folder is one the user did not want back.
            if (!pa.exists) {
                if (!as_exported) {
                    refusals.push_back(conflict);
                    continue;
                }
                ++unchanged;
                std::printf("%s: %s is not in the folder, the picture stays as it is\n", p.label.c_str(),
                            shown(mp.output).c_str());
                continue;
            }
            p.picture = std::move(pa.picture);
            if (const std::string& why = pa.why; !why.empty()) {
                refusals.push_back(p.label + (p.picture.size_refused ? "" : " (" + shown(source) + ")") + ": " + why);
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
                    already_imported.push_back({mi, entry_index, mp.picture, now});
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
            const auto twice = std::find_if(plan.pictures.begin(), plan.pictures.end(),
                                            [&](const planned_picture& q) { return q.index == p.index; });
            if (twice == plan.pictures.end() || twice->picture.indices == p.picture.indices)
                at.carried_by.emplace(p.index, std::make_pair(mi, entry_index));
            if (twice == plan.pictures.end()) {
                // Kept until the file is checked: copied out of the memory of the
                // thread that read it, which is let go of whole when its work is done.
                std::vector<uint8_t>(p.picture.indices).swap(p.picture.indices);
                p.source = source;
                p.game = game;
                p.scale = mp.scale;
                plan.pictures.push_back(std::move(p));
            } else if (twice->picture.width != p.picture.width || twice->picture.height != p.picture.height ||
                       twice->picture.indices != p.picture.indices || twice->x_offset != p.x_offset ||
                       twice->y_offset != p.y_offset) {
                refusals.push_back(p.label + ": changed differently in " + shown(source) + " and in another " +
                                   manifest_name + "'s folder; keep one of the two");
            }
        }
        // A new picture beside the exported ones, named as the next would be
        // exported: appended with --append-new.
        const fs::path out_folder =
            m.pictures.empty() ? fs::path() : (here / m.pictures.front().output).parent_path().lexically_normal();
        const std::string game_name = fs::path(m.source).filename().string();
        const int count = static_cast<int>(plan.file.records.pictures.size());
        for (size_t u = 0; u < unlisted.size() && !m.pictures.empty(); ++u) {
            std::string name;
            const int number = export_number(unlisted[u].filename().string(), name);
            if (number == 0 || name != game_name || unlisted[u].parent_path() != out_folder)
                continue;
            if (!options.append_new || number != count + 1 || *kind != file_kind::cif || !at.appended_from.empty())
                continue;
            planned_picture p;
            p.label = shown(source_file) + " picture " + std::to_string(number) + " (new)";
            p.index = count;
            incoming_options in_options;
            in_options.dither = options.dither;
            in_options.transparent = options.transparent;
            in_options.size_check = [&](uint32_t w, uint32_t h) {
                return size_refusal(plan.file, p.index, w, h, options.resize, true);
            };
            if (std::string why = read_incoming(unlisted[u], game, in_options, p.picture); !why.empty()) {
                refusals.push_back(p.label + (p.picture.size_refused ? "" : " (" + shown(unlisted[u]) + ")") + ": " +
                                   why);
                continue;
            }
            const appended_offsets given = offsets_of_appended(p.picture.width, p.picture.height);
            p.x_offset = given.x;
            p.y_offset = given.y;
            take_offsets_given(p);
            if (std::string why = check_place(plan.file, p, options.resize, true); !why.empty()) {
                refusals.push_back(p.label + " (" + shown(unlisted[u]) + "): " + why);
                continue;
            }
            unlisted_taken[u] = true;
            at.appended_from = unlisted[u];
            at.appended_to = {mi, entry_index};
            at.carried_by.emplace(p.index, at.appended_to);
            p.source = unlisted[u];
            p.game = game;
            p.appended = true;
            plan.pictures.push_back(std::move(p));
        }
    }
    }
    pool->finish_tasks();
    pool.reset();
    for (planned_file& plan : plans)
        if (!plan.pictures.empty()) {
            if (!plan.checked)
                plan.write_refusals = check_writes(plan, plan.file.path.string(), options.no_backup, pictures_heap);
            for (std::string& why : plan.write_refusals)
                refusals.push_back(std::move(why));
        }
    progress.finish();
    std::vector<std::unique_ptr<file_lock>> locks;
    if (refusals.empty())
        refusals = lock_all(plans, locks, options.before_locking);
    if (!refusals.empty()) {
        for (const std::string& r : refusals)
            complain(r);
        complain("nothing written");
        return exit_failed;
    }
    int status = exit_ok;
    // The manifests say what is in the game after every file, so that a run cut
    // off anywhere is finished by the next: each put in place in one step, and
    // synced as the game file is.
    auto save_changed = [&] {
        std::string failed;
        for (folder_manifest& fm : manifests)
            if (fm.changed) {
                if (std::string why = save_manifest(fm.dir, fm.files, true); !why.empty())
                    failed += (failed.empty() ? "" : "\n") + why;
                else
                    fm.changed = false;
            }
        return failed;
    };
    for (const game_record& r : already_imported)
        for (manifest_picture& mp : manifests[r.manifest].files[r.entry].pictures)
            if (mp.picture == r.picture) {
                mp = r.now;
                manifests[r.manifest].changed = true;
            }
    if (!already_imported.empty())
        if (std::string why = save_changed(); !why.empty()) {
            complain(why);
            status = exit_failed;
        }
    // The manifests then describe the file as written, so the next import of the
    // same folder sees these pictures as unchanged.
    auto written = [&](const planned_file& plan) {
        const size_t f = static_cast<size_t>(&plan - plans.data());
        const plan_place& at = plan_places[f];
        for (const planned_picture& p : plans[f].pictures)
            if (static_cast<size_t>(p.index) == picture_count(plans[f])) {
                folder_manifest& fm = manifests[at.appended_to.first];
                fm.files[at.appended_to.second].pictures.push_back(
                    {at.appended_from.lexically_relative(fm.dir).generic_string(), p.index + 1, 0, 0, 0, 0, 1, {}, {}});
            }
        for (const planned_picture& p : plans[f].pictures) {
            const auto [first, last] = at.carried_by.equal_range(p.index);
            for (auto listing = first; listing != last; ++listing) {
                const auto [mi, ei] = listing->second;
                manifests[mi].changed = true;
                for (manifest_picture& mp : manifests[mi].files[ei].pictures)
                    if (mp.picture == p.index + 1)
                        record(mp, p.picture.indices, p.picture.width, p.picture.height, p.x_offset, p.y_offset);
            }
        }
        return std::string();
    };
    // After a batch of writes the manifests are saved, unless the last save is so
    // recent that saving again would take more than a quarter of the time (the
    // manifest of a whole game's export is megabytes long); after the last batch,
    // always. A run cut off before a save finds those pictures already in the game
    // files, and records them.
    using clock = std::chrono::steady_clock;
    clock::time_point saved_at = clock::now();
    clock::duration save_took{};
    auto after_batch = [&](bool last) {
        const clock::time_point start = clock::now();
        if (!last && start - saved_at < 3 * save_took)
            return std::string();
        std::string failed = save_changed();
        saved_at = clock::now();
        save_took = saved_at - start;
        return failed;
    };
    status = std::max(status, write_all(plans, options.no_backup, pictures_heap, jobs, &options, written, after_batch));
    size_t changed = 0;
    for (const planned_file& plan : plans)
        if (plan.written)
            changed += plan.pictures.size();
    std::printf("%zu picture%s written, %zu unchanged%s\n", changed, changed == 1 ? "" : "s", unchanged,
                already_imported.empty() ? ""
                                         : (", " + std::to_string(already_imported.size()) + " already imported").c_str());
    // What the folder holds that no manifest lists is named, and makes the status 1.
    size_t left = 0;
    for (size_t u = 0; u < unlisted.size(); ++u) {
        if (unlisted_taken[u])
            continue;
        ++left;
        std::string name, why = "listed in no manifest, not imported";
        const int number = export_number(unlisted[u].filename().string(), name);
        for (size_t f = 0; number > 0 && f < plans.size(); ++f) {
            const bool beside = std::ranges::any_of(plan_places[f].entries, [&](const std::pair<size_t, size_t>& e) {
                const manifest_file& m = manifests[e.first].files[e.second];
                return fs::path(m.source).filename().string() == name && !m.pictures.empty() &&
                       unlisted[u].parent_path() ==
                           (manifests[e.first].dir / m.pictures.front().output).parent_path().lexically_normal();
            });
            if (!beside)
                continue;
            const size_t count = picture_count(plans[f]) + (plan_places[f].appended_from.empty() ? 0 : 1);
            if (plans[f].file.kind != file_kind::cif)
                why += " (only a CIF file takes a new picture)";
            else if (static_cast<size_t>(number) != count + 1 || !plan_places[f].appended_from.empty())
                why += " (" + name + " holds " + std::to_string(count) + (count == 1 ? " picture" : " pictures") +
                       ": a new one is " + output_name(name, static_cast<int>(count) + 1, unlisted[u].extension().string().substr(1)) + ")";
            else
                why += " (--append-new appends it to " + name + ")";
        }
        complain(shown(unlisted[u]) + ": " + why);
    }
    if (left)
        status = exit_failed;
    return status;
}

int import_one(const import_options& options, heap& pictures_heap)
{
    picture_import request;
    request.target = options.target;
    request.at = options.at;
    request.append = options.append;
    request.dither = options.dither;
    request.transparent = options.transparent;
    request.no_backup = options.no_backup;
    request.compress = options.compress;
    request.resize = options.resize;
    request.palette = options.palette;
    request.picture_name = options.picture;
    request.before_locking = options.before_locking;
    const picture_import_outcome outcome = import_picture(request, pictures_heap);
    for (const import_said& line : outcome.said) {
        if (line.error)
            complain(line.text);
        else
            std::printf("%s\n", line.text.c_str());
    }
    switch (outcome.end) {
    case import_end::written:
    case import_end::unchanged:
    case import_end::checked:
        return exit_ok;
    case import_end::usage:
        return exit_usage;
    case import_end::refused:
    case import_end::stale:
        break;
    }
    return exit_failed;
}

}  // namespace

int run_import(const import_options& options)
{
    heap pictures_heap;  // the game files' pictures, freed with the plans before it goes
    return options.dir.empty() ? import_one(options, pictures_heap) : import_folder(options, pictures_heap);
}

std::string picture_import_outcome::first_error() const
{
    for (const import_said& line : said)
        if (line.error)
            return line.text;
    return {};
}

picture_import_outcome import_picture(const picture_import& options, heap& pictures_heap)
{
    picture_import_outcome out;
    auto say = [&out](std::string text) { out.said.push_back({false, std::move(text)}); };
    auto refuse = [&out](std::string text, import_end end = import_end::refused) {
        out.said.push_back({true, std::move(text)});
        out.end = end;
        return out;
    };
    const fs::path& target = options.target;
    const std::string target_name = target.string();
    const auto kind = kind_from_name(target);
    if (!kind)
        return refuse(target_name + ": not an IMG, CIF or texture file by its name", import_end::usage);
    if (options.append && *kind == file_kind::img)
        return refuse(target_name + ": --append is for CIF files; an IMG file holds one picture");
    planned_file plan;
    plan.compress = options.compress;
    std::error_code ec;
    const bool exists = fs::exists(target, ec);
    if (exists) {
        if (std::string why = load_game_file(target, *kind, pictures_heap, plan.file); !why.empty())
            return refuse(target_name + ": " + why + "; nothing written");
    } else {
        plan.file.path = target;
        plan.file.kind = *kind;
    }
    if (options.expected && !options.expected(plan.file.bytes))
        return refuse(target_name + ": changed on disk since it was read; nothing written", import_end::stale);
    const int count = static_cast<int>(plan.file.records.pictures.size());
    planned_picture p;
    if (options.append)
        p.index = count;
    else if (options.at)
        p.index = *options.at - 1;
    else if (count <= 1)
        p.index = 0;
    else
        return refuse(target_name + " holds " + counted(static_cast<size_t>(count), "picture") +
                          ": give --at N or --append",
                      import_end::usage);
    out.index = p.index;
    p.label = shown(target_name) + " picture " + std::to_string(p.index + 1);
    if (const replace_check place = check_position(rules_target_of(plan.file, exists).summary, p.index + 1);
        !place.ok())
        return refuse(p.label + ": " + place_message(plan.file, place) + "; nothing written");

    vga_bytes game{};
    std::string from;
    if (std::string why = palette_for(plan.file, options.palette, game, from); !why.empty())
        return refuse(target_name + ": " + why + "; nothing written");
    incoming_options in_options;
    in_options.dither = options.dither;
    in_options.transparent = options.transparent;
    in_options.size_check = [&](uint32_t w, uint32_t h) {
        return size_refusal(plan.file, p.index, w, h, options.resize, exists);
    };
    in_options.inexact_mask = options.dry_run;
    if (p.index < count)
        set_current(in_options, plan.file.records.pictures[static_cast<size_t>(p.index)]);
    const std::string why_not_read = options.picture_bytes
                                         ? decode_incoming(*options.picture_bytes, game, in_options, p.picture)
                                         : read_incoming(options.picture_name, game, in_options, p.picture);
    if (!why_not_read.empty())
        return refuse(p.label + (p.picture.size_refused ? "" : " (" + options.picture_name + ")") + ": " +
                      why_not_read + "; nothing written");
    if (p.index < count) {
        const FEN_PICTURE& old = plan.file.records.pictures[static_cast<size_t>(p.index)];
        p.x_offset = old.x_offset;
        p.y_offset = old.y_offset;
    } else if (count > 0) {
        const appended_offsets at = offsets_of_appended(p.picture.width, p.picture.height);
        p.x_offset = at.x;
        p.y_offset = at.y;
    }
    take_offsets_given(p);
    out.x_offset = p.x_offset;
    out.y_offset = p.y_offset;
    out.picture = p.picture;
    if (std::string why = check_place(plan.file, p, options.resize, exists); !why.empty())
        return refuse(p.label + ": " + why + "; nothing written");
    if (p.index < count) {
        compare_with(p, plan.file.records.pictures[static_cast<size_t>(p.index)]);
        if (is_unchanged(p)) {
            say(p.label + ": unchanged, nothing written");
            out.end = import_end::unchanged;
            return out;
        }
    }
    plan.pictures.push_back(std::move(p));
    const std::string label = plan.pictures.back().label;
    std::vector<std::string> refusals = check_writes(plan, label, options.no_backup, pictures_heap);
    if (options.dry_run && refusals.empty()) {
        out.new_bytes = new_bytes(plan, pictures_heap);
        out.end = import_end::checked;
        return out;
    }
    std::vector<planned_file> plans;
    plans.push_back(std::move(plan));
    std::vector<std::unique_ptr<file_lock>> locks;
    if (refusals.empty())
        refusals = lock_all(plans, locks, options.before_locking);
    if (!refusals.empty()) {
        for (const std::string& r : refusals)
            out.said.push_back({true, r + "; nothing written"});
        out.end = refusals.front().ends_with("changed while it was being imported into; left as it was")
                      ? import_end::stale
                      : import_end::refused;
        return out;
    }
    // write_all's steps for the one file, said into the outcome.
    planned_file& one = plans.front();
    out.new_bytes = new_bytes(one, pictures_heap);
    if (!reads_back(one, out.new_bytes, pictures_heap))
        return refuse(target_name + ": the rewritten file would not read back as written; left as it was");
    if (!options.no_backup && fs::exists(target, ec)) {
        std::string why;
        switch (make_backup(target, why)) {
        case backup_result::made:
            say(shown(target) + ": backup " + shown(backup_path(target)) + " made");
            out.backup = backup_path(target);
            out.backup_made = true;
            break;
        case backup_result::already_there:
            say(shown(target) + ": backup " + shown(backup_path(target)) + " already exists, kept as it is");
            out.backup = backup_path(target);
            break;
        case backup_result::failed:
            return refuse(why + "; " + target_name + " left as it was (--no-backup writes without one)");
        }
    }
    if (std::string why = publish(target, out.new_bytes); !why.empty())
        return refuse(why);
    for (const planned_picture& written : one.pictures)
        say(report_text(written));
    out.end = import_end::written;
    return out;
}
