// A picture file put together from kept records and new ones. A record of an IMG
// or CIF file is self-contained: its header, then its pixels or its 64-byte block
// and codes, whose end is found by decoding them. So a record copied whole reads
// back the same wherever it stands, and only its first two words hold its offsets.
#include "pictures/img_cif_assemble.h"
#include <algorithm>
#include "pictures/little_endian.h"

// Turns a list of picture edits into a list of records, and such a list into the bytes of a new
// file. plan_record_edits starts with one kept entry for each old record and applies the edits in
// turn; assemble_picture_file checks a whole list first and only then copies. The two meet only in
// the assembly_record list, where kept is an index into source.places. A planned count above the
// number of places therefore ends in no_such_record, and one below it drops the last records.
assembly_result assemble_picture_file(const assembly_source& source, std::span<const assembly_record> records)
{
    assembly_result r;
    // The total starts with the tail copied at the end; the min keeps the subtraction from
    // wrapping when records_end lies past the file.
    size_t total = source.file.size() - std::min(source.records_end, source.file.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const assembly_record& rec = records[i];
        size_t length = rec.made.size();
        if (rec.kept >= 0) {
            const auto k = static_cast<size_t>(rec.kept);
            if (k >= source.places.size()) {
                r.error = assembly_error::no_such_record;
                r.record = i;
                return r;
            }
            const picture_place& place = source.places[k];
            // The offset is tested before the subtraction, which could otherwise wrap, and the
            // length is compared with what is left so that offset + length cannot overflow.
            if (place.cut_short || place.offset > source.file.size() ||
                place.length > source.file.size() - place.offset) {
                r.error = assembly_error::record_cut_short;
                r.record = i;
                return r;
            }
            length = place.length;
        }
        // Holds for kept and made records alike, so the offset words patched below always lie
        // inside their own record.
        if (length < fenpic_record_header_bytes) {
            r.error = assembly_error::record_too_short;
            r.record = i;
            return r;
        }
        total += length;
    }
    r.bytes.reserve(total);
    for (const assembly_record& rec : records) {
        const size_t header_at = r.bytes.size();
        if (rec.kept >= 0) {
            const picture_place& place = source.places[static_cast<size_t>(rec.kept)];
            const auto from = source.file.begin() + static_cast<ptrdiff_t>(place.offset);
            r.bytes.insert(r.bytes.end(), from, from + static_cast<ptrdiff_t>(place.length));
        } else {
            r.bytes.insert(r.bytes.end(), rec.made.begin(), rec.made.end());
        }
        // Only the copy in the output is patched. The cast keeps the bits: an offset of -2 is
        // stored as FE FF.
        if (rec.new_offsets) {
            put_le16(r.bytes.data() + header_at, static_cast<uint16_t>(rec.x_offset));
            put_le16(r.bytes.data() + header_at + 2, static_cast<uint16_t>(rec.y_offset));
        }
    }
    const size_t end = std::min(source.records_end, source.file.size());
    r.bytes.insert(r.bytes.end(), source.file.begin() + static_cast<ptrdiff_t>(end), source.file.end());
    return r;
}

std::string edit_words(const record_edit& e)
{
    const std::string at = std::to_string(e.at);
    switch (e.kind) {
    case record_edit_kind::remove:
        return "--delete " + at;
    case record_edit_kind::move:
        return "--move " + at + ":" + std::to_string(e.to);
    case record_edit_kind::insert:
        return "--insert " + at;
    case record_edit_kind::offsets:
        return "--offsets " + at + ":" + std::to_string(e.x_offset) + "," + std::to_string(e.y_offset);
    }
    return {};
}

namespace {

// "(the file holds 6 pictures)", or when the edits before changed that, "(after the
// edits before it the file holds 5 pictures)".
std::string holds(size_t count, bool changed)
{
    return std::string(changed ? "(after the edits before it the file holds " : "(the file holds ") +
           std::to_string(count) + (count == 1 ? " picture)" : " pictures)");
}

}  // namespace

// Each edit is checked against the list as the edits before it left it, so deleting 1 twice
// removes the first two old records.
record_edits_result plan_record_edits(size_t count, std::span<const record_edit> edits)
{
    record_edits_result r;
    std::vector<assembly_record>& list = r.records;
    list.resize(count);
    for (size_t i = 0; i < count; ++i)
        list[i].kept = static_cast<int>(i);
    for (size_t e = 0; e < edits.size(); ++e) {
        const record_edit& edit = edits[e];
        const size_t n = list.size();
        const bool changed = n != count;
        const bool inserting = edit.kind == record_edit_kind::insert;
        std::string why;
        // Testing for less than 1 first keeps a negative number from turning huge in the cast.
        // With 6 pictures, 7 is allowed here and appends.
        if (inserting && (edit.at < 1 || static_cast<size_t>(edit.at) > n + 1))
            why = "a new picture goes at 1 to " + std::to_string(n + 1) + " " + holds(n, changed);
        else if (!inserting && (edit.at < 1 || static_cast<size_t>(edit.at) > n))
            why = "there is no picture " + std::to_string(edit.at) + " " + holds(n, changed);
        else if (edit.kind == record_edit_kind::move && (edit.to < 1 || static_cast<size_t>(edit.to) > n))
            why = "a picture moves to 1 to " + std::to_string(n) + " " + holds(n, changed);
        if (!why.empty()) {
            r.error = edit_words(edit) + ": " + why;
            r.edit = e;
            r.records.clear();
            return r;
        }
        // For an insert at n + 1 this is end(), which insert accepts; the checks above keep the
        // other kinds off it.
        const auto at = list.begin() + (edit.at - 1);
        switch (edit.kind) {
        case record_edit_kind::remove:
            list.erase(at);
            break;
        case record_edit_kind::move: {
            assembly_record moved = std::move(*at);
            list.erase(at);
            // The erase invalidates iterators, so begin() is taken again. Moving 2 to 5 in A B C D
            // E F leaves A C D E F, then puts B at index 4: A C D E B F.
            list.insert(list.begin() + (edit.to - 1), std::move(moved));
            break;
        }
        case record_edit_kind::insert: {
            assembly_record added;
            added.made = edit.record;
            added.inserted_by = static_cast<int>(e);
            list.insert(at, std::move(added));
            break;
        }
        case record_edit_kind::offsets:
            // The mark travels with the entry through later moves, and a later offsets edit of the
            // same record replaces the values.
            at->new_offsets = true;
            at->x_offset = edit.x_offset;
            at->y_offset = edit.y_offset;
            break;
        }
    }
    return r;
}
