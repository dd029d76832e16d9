// fenpix edit: pictures of an IMG or CIF file deleted, moved, inserted or given
// new offsets, in the order the edits are given. Every record no edit names keeps
// its bytes, and so do the bytes after the last record. Everything is read and
// checked first; one refusal and nothing is written.
#include <algorithm>
#include <cstdio>
#include "fenpix/commands.h"
#include "fenpix/new_records.h"
#include "pictures/conversion_rules.h"
#include "pictures/img_cif.h"
#include "pictures/img_cif_assemble.h"
#include "pictures/limits.h"

namespace fs = std::filesystem;

namespace {

// The offsets case leaves the switch for the last return, so a value outside the enumeration still
// gives a defined result.
record_edit_kind kind_of(edit_step::kind k)
{
    switch (k) {
    case edit_step::kind::remove:
        return record_edit_kind::remove;
    case edit_step::kind::move:
        return record_edit_kind::move;
    case edit_step::kind::insert:
        return record_edit_kind::insert;
    case edit_step::kind::offsets:
        break;
    }
    return record_edit_kind::offsets;
}

// Prints every reason before the closing line and returns the failure status, so a caller can
// return the call itself.
int refuse(const std::vector<std::string>& refusals)
{
    for (const std::string& r : refusals)
        complain(r);
    complain("nothing written");
    return exit_failed;
}

}  // namespace

// Works in memory up to write_planned: load, encode the inserted pictures, plan the record order,
// assemble the bytes, read them back, then write. Wrong usage returns exit_usage, a refusal
// exit_failed.
int run_edit(const edit_options& options)
{
    const fs::path path(options.file);
    const auto kind = kind_from_name(path);
    if (!kind) {
        complain(options.file + ": not an IMG or CIF file by its name");
        return exit_usage;
    }
    if (options.steps.empty()) {
        complain("nothing to do: give --delete, --move, --insert or --offsets");
        return exit_usage;
    }
    if (*kind == file_kind::texture)
        return refuse({options.file + ": a texture file; edit takes IMG and CIF files"});
    heap pictures_heap;  // the file's pictures, freed with `file` before it goes
    game_file file;
    if (std::string why = load_game_file(path, *kind, pictures_heap, file); !why.empty())
        return refuse({options.file + ": " + why});
    const picture_file& old = file.records;
    if (old.form != img_form::records)
        return refuse({options.file + ": a headerless full-screen picture, which holds no records to edit"});
    for (size_t i = 0; i < old.places.size(); ++i)
        if (old.places[i].cut_short)
            return refuse({options.file + ": picture " + std::to_string(i + 1) +
                           " is cut short by the end of the file, so its record cannot be kept whole"});

    vga_bytes game{};
    // A palette is looked for only when a step inserts a picture, so deleting, moving and setting
    // offsets work on a file for which none can be found.
    const bool inserts =
        std::ranges::any_of(options.steps, [](const edit_step& s) { return s.what == edit_step::kind::insert; });
    if (inserts) {
        std::string from;
        if (std::string why = palette_for(file, options.palette, game, from); !why.empty())
            return refuse({options.file + ": " + why});
    }
    // Applies to inserted records alone; a kept record stays in the form it has in the file.
    const record_compression how = compression_named(options.compress);
    std::vector<std::string> refusals;
    // Both vectors run parallel to options.steps: index e names the same step in all three, and
    // the plan's inserted_by is used as that index later. Entries of `added` for other kinds of
    // step stay empty.
    std::vector<record_edit> edits(options.steps.size());
    std::vector<incoming_picture> added(options.steps.size());
    for (size_t e = 0; e < options.steps.size(); ++e) {
        const edit_step& step = options.steps[e];
        record_edit& edit = edits[e];
        edit.kind = kind_of(step.what);
        edit.at = step.at;
        edit.to = step.to;
        edit.x_offset = step.x_offset;
        edit.y_offset = step.y_offset;
        if (step.what != edit_step::kind::insert)
            continue;
        const std::string label = options.file + ": " + edit_words(edit) + " (" + step.picture + ")";
        incoming_picture& p = added[e];
        // A bad picture does not stop the loop, so one run reports the trouble with every inserted
        // picture.
        if (std::string why = take_picture(step.picture, game, options.dither, options.transparent, p); !why.empty()) {
            refusals.push_back(label + ": " + why);
            continue;
        }
        // The default offsets follow from the picture's size and hold only when the picture
        // carries none of its own.
        const appended_offsets given = offsets_of_appended(p.width, p.height);
        int16_t x = given.x, y = given.y;
        if (p.offsets.present) {
            // Narrowing and comparing finds values outside 16 bits: 40000 becomes -25536, differs
            // from the original and is refused, while -5 survives unchanged.
            x = static_cast<int16_t>(p.offsets.x);
            y = static_cast<int16_t>(p.offsets.y);
            if (x != p.offsets.x || y != p.offsets.y) {
                refusals.push_back(label + ": its offsets " + std::to_string(p.offsets.x) + "," +
                                   std::to_string(p.offsets.y) + " do not fit the game's 16 bits");
                continue;
            }
        }
        // Kept in the edit as well as in the encoded record, because the read-back check and the
        // closing report take them from there.
        edit.x_offset = x;
        edit.y_offset = y;
        edit.record = encode_fenpic_record(x, y, p.width, p.height, p.indices, *kind == file_kind::cif, how);
    }
    if (!refusals.empty())
        return refuse(refusals);

    const size_t count = old.pictures.size();
    // Planning needs only the number of pictures and the edits. Each resulting record names either
    // an old picture (kept) or the step that inserted it (inserted_by).
    const record_edits_result plan = plan_record_edits(count, edits);
    if (!plan.error.empty())
        return refuse({options.file + ": " + plan.error});
    const size_t n = plan.records.size();
    if (n == 0)
        return refuse({options.file + ": the edits leave no picture, and a file of none is no picture file"});
    if (n > size_t{max_pictures})
        return refuse({options.file + ": the edits make " + std::to_string(n) +
                       " pictures, and fenview and fenpix read only the first " + std::to_string(max_pictures) +
                       ": the rest would be lost to them"});
    // The limits are tested on the final count, not after each step: an IMG file's one picture
    // plus an insert and minus a delete ends at 1 and passes here.
    if (*kind == file_kind::img && n != 1)
        return refuse({options.file + ": an IMG file holds one picture, and the edits make " + std::to_string(n) +
                       " (a CIF file holds several)"});

    const assembly_result made = assemble_picture_file({file.bytes, old.places, old.records_end}, plan.records);
    if (made.error != assembly_error::none)
        return refuse({options.file + ": the new file would not read back as written (a fault of fenpix)"});
    // What the new file must decode to, built from the loaded pictures and the inserted pixels
    // rather than from the assembled bytes, so a mistake in encoding or assembling shows up as a
    // difference.
    std::vector<expected_picture> expected;
    for (const assembly_record& r : plan.records) {
        expected_picture x;
        // A negative `kept` marks an inserted record; only then is inserted_by used as an index.
        if (r.kept >= 0) {
            const FEN_PICTURE& p = old.pictures[static_cast<size_t>(r.kept)];
            x = {drawn_pixels(p), p.x_offset, p.y_offset};
        } else {
            const record_edit& e = edits[static_cast<size_t>(r.inserted_by)];
            x = {added[static_cast<size_t>(r.inserted_by)].indices, e.x_offset, e.y_offset};
        }
        // Comes last because an offsets edit overrides both an old picture's offsets and those an
        // inserted one came with.
        if (r.new_offsets) {
            x.x_offset = r.x_offset;
            x.y_offset = r.y_offset;
        }
        expected.push_back(x);
    }
    // Needed before anything touches the disk. If the old file goes on after the pictures read,
    // fewer records can let the reader run into those bytes, so the refusal then adds that
    // explanation.
    if (std::string why = check_reads_back(path, *kind, made.bytes, expected, old.goes_on, pictures_heap); !why.empty())
        return refuse(
            {options.file + ": " + why +
             (old.goes_on ? "; the bytes after picture " + std::to_string(count) + " would be read as pictures" : "")});
    // Edits can cancel out, such as a move there and back; the command then succeeds without
    // reaching the write or its backup.
    if (made.bytes == file.bytes) {
        std::printf("%s: unchanged, nothing written\n", shown(path).c_str());
        return exit_ok;
    }
    planned_write write;
    write.path = path;
    write.bytes = made.bytes;
    write.existed = true;
    // The bytes the edits were worked out from travel with the new ones, since the result is right
    // only for a file that still holds them.
    write.was = file.bytes;
    write.same_as_planned = true;
    write.no_backup = options.no_backup;
    write.before_locking = options.before_locking;
    refusals = check_write(write);
    // The write is tried only when the check gave no refusal, and a failure of either leaves
    // through the same report.
    if (refusals.empty())
        if (std::string why = write_planned(write); !why.empty())
            refusals.push_back(why);
    if (!refusals.empty())
        return refuse(refusals);
    // Printed only after the write succeeded, in the order of the steps. An insert's line shows
    // the offsets it was encoded with, even if a later step changed them.
    for (size_t e = 0; e < edits.size(); ++e) {
        const record_edit& edit = edits[e];
        if (edit.kind == record_edit_kind::insert)
            std::printf("%s: %s (%s): %s\n", shown(path).c_str(), edit_words(edit).c_str(),
                        shown(options.steps[e].picture).c_str(),
                        record_words(added[e], edit.x_offset, edit.y_offset, edit.record).c_str());
        else
            std::printf("%s: %s\n", shown(path).c_str(), edit_words(edit).c_str());
    }
    std::printf("%s: written, %s (was %zu), %zu bytes (was %zu)\n", shown(path).c_str(), counted(n, "picture").c_str(),
                count, made.bytes.size(), file.bytes.size());
    return exit_ok;
}
