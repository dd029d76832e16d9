// An IMG or CIF file taken apart, one picture replaced (or one added), and the
// file put back together as fenpix import does: the new file reads back with the
// new picture where it was put and every other picture as it was.
//
// Input: one byte (bit 0: a CIF file; the rest picks the record), the new
// picture's width and height (1 byte each, kept small), then the file; the new
// pixels are the file's first bytes.
#include <vector>
#include "fuzz_input.h"
#include "pictures/picture_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const bool cif = data[0] & 1;
    const std::span<const uint8_t> file(data + 3, size - 3);
    const char* name = cif ? "FUZZ.CIF" : "FUZZ.IMG";
    const fenpic_options options{cif, img_form_of(name, static_cast<long>(file.size()))};
    picture_records records;
    if (!read_picture_records(file, options, records).empty())
        return 0;

    // A full-screen file holds one 320 x 200 picture: the new one is of that size too.
    const bool full_screen = records.form != picture_file_form::records;
    const size_t count = records.records.size();
    picture_change change;
    change.index = static_cast<int>((data[0] >> 1) % (count + 1));
    change.width = full_screen ? uint16_t{320} : static_cast<uint16_t>(data[1] % 48);
    change.height = full_screen ? uint16_t{200} : static_cast<uint16_t>(data[2] % 48);
    change.x_offset = static_cast<int16_t>(data[1] - 128);
    change.y_offset = static_cast<int16_t>(data[2] - 128);
    std::vector<uint8_t> pixels(size_t{change.width} * change.height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = file.empty() ? static_cast<uint8_t>(i) : file[i % file.size()];
    change.pixels = pixels;
    if (!check_picture_change(records, change).empty())
        return 0;
    // A cut-short record that stays is kept as its bytes, which end with the file:
    // a compressed one then reads on into whatever follows it. Import's read-back
    // check refuses such a file; the rewrite does not promise it.
    for (size_t i = 0; i < count; ++i)
        if (records.records[i].cut_short && i != static_cast<size_t>(change.index))
            return 0;

    const std::vector<picture_change> changes{change};
    const std::vector<uint8_t> rewritten = rewrite_picture_file(file, records, changes);
    const fenpic_options again{cif, img_form_of(name, static_cast<long>(rewritten.size()))};
    // fenpix refuses a file that would change its form by its new size alone.
    if (again.form != options.form)
        return 0;
    picture_records back;
    const std::string why = read_picture_records(rewritten, again, back);
    if (!why.empty())
        std::fprintf(stderr, "the rewritten file does not read back: %s\n", why.c_str());
    FUZZ_CHECK(why.empty());
    const size_t index = static_cast<size_t>(change.index);
    FUZZ_CHECK(index < back.records.size());
    const picture_record& now = back.records[index];
    FUZZ_CHECK(now.width == change.width && now.height == change.height && now.pixels == pixels);
    if (!full_screen)
        FUZZ_CHECK(now.x_offset == change.x_offset && now.y_offset == change.y_offset);
    FUZZ_CHECK(back.has_palette == records.has_palette && back.palette == records.palette);
    // Every other record read as it was (a cut-short one is made whole by the
    // rewrite only when it is the one replaced).
    for (size_t i = 0; i < count && i < back.records.size(); ++i) {
        if (i == index)
            continue;
        const picture_record& was = records.records[i];
        const picture_record& is = back.records[i];
        if (was.cut_short)
            continue;
        FUZZ_CHECK(is.width == was.width && is.height == was.height && is.pixels == was.pixels);
        FUZZ_CHECK(is.x_offset == was.x_offset && is.y_offset == was.y_offset && is.rle == was.rle);
    }
    return 0;
}
