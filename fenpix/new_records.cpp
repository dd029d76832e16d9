/*
 * Holds the steps for putting new pictures into a game file: reading a picture in, describing its
 * record, checking that the finished bytes read back, and writing them. Functions that can fail
 * return the reason as text, empty when there is none; check_write returns a list of them.
 * check_write looks for obstacles without writing, while write_planned looks at the file again
 * under a lock, since it may have changed since the planned_write was filled in.
 */
#include "fenpix/new_records.h"
#include <algorithm>
#include <cstdio>
#include <memory>
#include "fenpix/commands.h"
#include "fenpix/game_writes.h"
#include "pictures/img_cif.h"
#include "pictures/little_endian.h"
#include "pictures/picture_records.h"
#include "platform/files/files.h"

namespace fs = std::filesystem;

// Every name but "always" and "never" gives `smaller`, a misspelled one too, so a caller that
// wants to report unknown names must test them first.
record_compression compression_named(const std::string& name)
{
    if (name == "always")
        return record_compression::always;
    if (name == "never")
        return record_compression::never;
    return record_compression::smaller;
}

std::string take_picture(const fs::path& picture, const vga_bytes& game, dither_kind dither,
                         std::optional<int> transparent, incoming_picture& out)
{
    incoming_options options;
    options.dither = dither;
    options.transparent = transparent;
    // Lets read_incoming refuse a picture by its size, with the same limits as the last line
    // below. That line can refuse after `out` is filled, so `out` counts only when the returned
    // string is empty.
    options.size_check = [](uint32_t width, uint32_t height) {
        return picture_fit_reason(img_cif_fit(width, height, img_form::records));
    };
    if (std::string why = read_incoming(picture, game, options, out); !why.empty())
        return why;
    // The header said nothing (a PCX of a window the decoder reads otherwise): the pixels tell.
    return picture_fit_reason(img_cif_fit(out.width, out.height, img_form::records));
}

// Compares the 16-bit size stored at byte 10 with width times height: for 10 x 10, a stored 57
// means compressed and 100 means plain. The length test comes first so that a record shorter than
// its header is never read. size_t keeps the product from overflowing an int.
bool record_is_compressed(std::span<const uint8_t> record, uint16_t width, uint16_t height)
{
    return record.size() >= fenpic_record_header_bytes && get_le16(record.data() + 10) != size_t{width} * height;
}

std::string record_words(const incoming_picture& p, int16_t x_offset, int16_t y_offset, std::span<const uint8_t> record)
{
    const size_t pixels = size_t{p.width} * p.height;
    std::string words = std::to_string(p.width) + " x " + std::to_string(p.height) + " at " + std::to_string(x_offset) +
                        "," + std::to_string(y_offset);
    if (record_is_compressed(record, p.width, p.height))
        words += ", compressed (" + std::to_string(record.size()) + " of " +
                 std::to_string(pixels + fenpic_record_header_bytes) + " bytes)";
    // With the indices kept no colours were matched, so there are no statistics to give: "64 x 48
    // at 0,-8, drawn in the game palette: every index kept".
    if (p.kept_indices)
        return words + ", drawn in the game palette: every index kept";
    const match_stats& s = p.stats;
    char stats[160];
    std::snprintf(stats, sizeof stats,
                  ", %d colour%s without an exact match, mean difference %.4f, largest %.4f (OKLab)", s.inexact_colours,
                  s.inexact_colours == 1 ? "" : "s", s.mean_distance, static_cast<double>(s.largest_distance));
    return words + stats;
}

std::string check_reads_back(const fs::path& path, file_kind kind, const std::vector<uint8_t>& bytes,
                             std::span<const expected_picture> expected, bool more_after, heap& from)
{
    // The reader's options depend on the file's length too, so a file of records can happen to
    // have a length that is read as another form. That is refused before any parsing.
    const fenpic_options options = reader_options(path, kind, bytes.size());
    if (options.form != img_form::records)
        return "the file would be " + std::to_string(bytes.size()) +
               " bytes long, which the game takes for a headerless 320 x 200 picture";
    constexpr const char* not_as_written = "the new file would not read back as written (a fault of fenpix)";
    picture_file read;
    if (read_picture_file(bytes, options, from, read).error != fenpic_error::none)
        return not_as_written;
    // The reader stops at max_pictures, so only that many can be compared. With 3 expected and 4
    // read, the file is refused unless more_after is set; then the first 3 are compared and the
    // rest left alone.
    const size_t readable = std::min(expected.size(), size_t{max_pictures});
    // Past the pictures expected, only a file that goes on may hold more.
    const bool beyond = read.pictures.size() > readable || read.goes_on;
    if (read.pictures.size() < readable || (beyond && !more_after && expected.size() <= size_t{max_pictures}))
        return not_as_written;
    for (size_t i = 0; i < readable; ++i) {
        const FEN_PICTURE& p = read.pictures[i];
        if (!std::ranges::equal(drawn_pixels(p), expected[i].pixels) || p.x_offset != expected[i].x_offset ||
            p.y_offset != expected[i].y_offset)
            return not_as_written;
    }
    return {};
}

// Gathers both reasons instead of stopping at the first, so they can be shown together. A backup
// matters only when there was a file to keep and backups are on.
std::vector<std::string> check_write(const planned_write& w)
{
    std::vector<std::string> refusals;
    if (std::string why = check_replace(w.path); !why.empty())
        refusals.push_back(why);
    if (w.existed && !w.no_backup)
        if (std::string why = check_backup(w.path); !why.empty())
            refusals.push_back(why + "; " + w.path.string() + " left as it was (--no-backup writes without one)");
    return refusals;
}

std::string write_planned(const planned_write& w)
{
    if (w.before_locking)
        w.before_locking();
    // Held until the function returns, so the comparison, the backup and the publishing all happen
    // under one lock. before_locking has to run ahead of it.
    const file_lock lock(name_policy::exact, w.path.c_str());
    if (lock.in_use())
        return w.path.string() + ": " + lock.error().what + "; left as it was";
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
    const bool exists = fs::exists(fs::symlink_status(w.path, ec)) && !ec;
    if (w.same_as_planned) {
        std::vector<uint8_t> now;
        if (exists && !w.existed)
            return w.path.string() + ": made by another program meanwhile; left as it is (--force replaces it)";
        // Catches a file that has vanished, one that can no longer be read and one whose bytes
        // differ from those planned on. Without same_as_planned none of this is tested and the
        // file is replaced as it stands.
        if (exists != w.existed || (exists && (!read_bytes(w.path, now).empty() || now != w.was)))
            return w.path.string() + ": changed while the new file was being made; left as it was";
    }
    // Uses `exists` from under the lock, not w.existed, so a file that appeared after planning is
    // backed up too before it is replaced.
    if (exists && !w.no_backup) {
        std::string why;
        switch (make_backup(w.path, why)) {
        case backup_result::made:
            std::printf("%s: backup %s made\n", shown(w.path).c_str(), shown(backup_path(w.path)).c_str());
            break;
        case backup_result::already_there:
            std::printf("%s: backup %s already exists, kept as it is\n", shown(w.path).c_str(),
                        shown(backup_path(w.path)).c_str());
            break;
        // Returning here, before publish, is what leaves the file untouched when no backup could
        // be made.
        case backup_result::failed:
            return why + "; " + w.path.string() + " left as it was (--no-backup writes without one)";
        }
    }
    return publish(w.path, w.bytes);
}
