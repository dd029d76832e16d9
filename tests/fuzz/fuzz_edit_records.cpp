// An IMG or CIF file read and its records deleted, moved, inserted and given new
// offsets, as fenpix edit does: the assembled file reads back as the pictures the
// edits leave, in their order, every kept record byte for byte.
//
// Input: one byte (bit 0: a CIF file; bits 1 to 3: the number of edits), three
// bytes an edit (its kind, two numbers), then the file. A picture inserted is a
// small raw record of the file's first bytes.
#include <algorithm>
#include <vector>
#include "fuzz_input.h"
#include "pictures/fenpic_record.h"
#include "pictures/img_cif_assemble.h"
#include "pictures/limits.h"
#include "pictures/picture_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static heap pictures_heap;
    const bool cif = data[0] & 1;
    const size_t edit_count = (data[0] >> 1) & 7;
    if (size < 1 + 3 * edit_count)
        return 0;
    const std::span<const uint8_t> file(data + 1 + 3 * edit_count, size - 1 - 3 * edit_count);
    const char* name = cif ? "FUZZ.CIF" : "FUZZ.IMG";
    const fenpic_options options{cif, img_form_of(name, static_cast<long>(file.size()))};
    picture_file records;
    if (read_picture_file(file, options, pictures_heap, records).error != fenpic_error::none ||
        records.form != img_form::records)
        return 0;
    // fenpix edit refuses a file that ends inside a record.
    if (std::ranges::any_of(records.places, [](const picture_place& p) { return p.cut_short; }))
        return 0;

    std::vector<record_edit> edits(edit_count);
    std::vector<std::vector<uint8_t>> inserted(edit_count);
    for (size_t e = 0; e < edit_count; ++e) {
        const uint8_t* at = data + 1 + 3 * e;
        record_edit& edit = edits[e];
        edit.kind = static_cast<record_edit_kind>(at[0] % 4);
        edit.at = at[1] % 104;  // 0 and past the last too
        edit.to = at[2] % 104;
        edit.x_offset = static_cast<int16_t>(at[1] - 128);
        edit.y_offset = static_cast<int16_t>(at[2] - 128);
        if (edit.kind == record_edit_kind::insert) {
            const auto width = static_cast<uint16_t>(at[2] % 9), height = static_cast<uint16_t>(at[0] % 7);
            std::vector<uint8_t>& pixels = inserted[e];
            pixels.resize(size_t{width} * height);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = file.empty() ? static_cast<uint8_t>(i) : file[i % file.size()];
            edit.record = encode_fenpic_record(edit.x_offset, edit.y_offset, width, height, pixels, cif,
                                               record_compression::never);
        }
    }
    const record_edits_result plan = plan_record_edits(records.pictures.size(), edits);
    if (!plan.error.empty()) {
        FUZZ_CHECK(plan.records.empty() && plan.edit < edits.size());
        return 0;
    }
    const assembly_result made = assemble_picture_file({file, records.places, records.records_end}, plan.records);
    FUZZ_CHECK(made.error == assembly_error::none);
    // Every kept record is its old bytes, at the place the edits gave it.
    size_t offset = 0;
    for (const assembly_record& r : plan.records) {
        const size_t length = r.kept >= 0 ? records.places[static_cast<size_t>(r.kept)].length : r.made.size();
        FUZZ_CHECK(offset + length <= made.bytes.size());
        if (r.kept >= 0) {
            const picture_place& p = records.places[static_cast<size_t>(r.kept)];
            FUZZ_CHECK(std::equal(made.bytes.begin() + static_cast<ptrdiff_t>(offset + 4),
                                  made.bytes.begin() + static_cast<ptrdiff_t>(offset + length),
                                  file.begin() + static_cast<ptrdiff_t>(p.offset + 4)));
        }
        offset += length;
    }
    FUZZ_CHECK(std::equal(made.bytes.begin() + static_cast<ptrdiff_t>(offset), made.bytes.end(),
                          file.begin() + static_cast<ptrdiff_t>(records.records_end), file.end()));

    // fenpix refuses none, more than 100, a file that goes on past 100 (its later
    // bytes would then be read: the read-back decides), and a size that changes the form.
    const size_t n = plan.records.size();
    const fenpic_options again{cif, img_form_of(name, static_cast<long>(made.bytes.size()))};
    if (n == 0 || n > static_cast<size_t>(max_pictures) || records.goes_on || again.form != img_form::records)
        return 0;
    picture_file back;
    FUZZ_CHECK(read_picture_file(made.bytes, again, pictures_heap, back).error == fenpic_error::none);
    FUZZ_CHECK(back.pictures.size() == n);
    for (size_t i = 0; i < n; ++i) {
        const assembly_record& r = plan.records[i];
        const FEN_PICTURE& is = back.pictures[i];
        if (r.kept >= 0) {
            const FEN_PICTURE& was = records.pictures[static_cast<size_t>(r.kept)];
            FUZZ_CHECK(is.width == was.width && is.height == was.height && is.rle == was.rle);
            FUZZ_CHECK(std::ranges::equal(drawn_pixels(is), drawn_pixels(was)));
            if (!r.new_offsets)
                FUZZ_CHECK(is.x_offset == was.x_offset && is.y_offset == was.y_offset);
        } else {
            FUZZ_CHECK(std::ranges::equal(drawn_pixels(is), inserted[static_cast<size_t>(r.inserted_by)]));
        }
        if (r.new_offsets)
            FUZZ_CHECK(is.x_offset == r.x_offset && is.y_offset == r.y_offset);
    }
    return 0;
}
