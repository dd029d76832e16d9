// An IMG or CIF file read, one picture replaced (or one added), and the file put
// back together as fenpix import does (every record not changed kept as its
// bytes): the new file reads back with the new picture where it was put and
// every other picture as it was.
//
// Input: one byte (bit 0: a CIF file; the rest picks the record), the new
// picture's width and height (1 byte each, kept small), then the file; the new
// pixels are the file's first bytes.
#include <algorithm>
#include <vector>
#include "fuzz_input.h"
#include "pictures/picture_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static heap pictures_heap;
    const bool cif = data[0] & 1;
    const std::span<const uint8_t> file(data + 3, size - 3);
    const char* name = cif ? "FUZZ.CIF" : "FUZZ.IMG";
    const fenpic_options options{cif, img_form_of(name, static_cast<long>(file.size()))};
    picture_file records;
    if (read_picture_file(file, options, pictures_heap, records).error != fenpic_error::none)
        return 0;

    // A full-screen file holds one 320 x 200 picture: the new one is of that size too.
    const bool full_screen = records.form != img_form::records;
    const size_t count = records.pictures.size();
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
        if (records.places[i].cut_short && i != static_cast<size_t>(change.index))
            return 0;

    const std::vector<picture_change> changes{change};
    // In a CIF file the new record takes the form of the one it replaces, as import writes it.
    picture_file_view view = records.view(file);
    view.cif = cif;
    const picture_write_result written = write_picture_file(view, changes, record_form::keep_unchanged);
    FUZZ_CHECK(written.error == picture_write_error::none);
    const fenpic_options again{cif, img_form_of(name, static_cast<long>(written.bytes.size()))};
    // fenpix refuses a file that would change its form by its new size alone.
    if (again.form != options.form)
        return 0;
    picture_file back;
    FUZZ_CHECK(read_picture_file(written.bytes, again, pictures_heap, back).error == fenpic_error::none);
    const size_t index = static_cast<size_t>(change.index);
    FUZZ_CHECK(index < back.pictures.size());
    const FEN_PICTURE& now = back.pictures[index];
    FUZZ_CHECK(now.width == change.width && now.height == change.height);
    FUZZ_CHECK(std::ranges::equal(drawn_pixels(now), pixels));
    if (!full_screen)
        FUZZ_CHECK(now.x_offset == change.x_offset && now.y_offset == change.y_offset);
    FUZZ_CHECK(back.has_palette == records.has_palette && back.palette == records.palette);
    // Every other picture reads as it was.
    for (size_t i = 0; i < count && i < back.pictures.size(); ++i) {
        if (i == index)
            continue;
        const FEN_PICTURE& was = records.pictures[i];
        const FEN_PICTURE& is = back.pictures[i];
        FUZZ_CHECK(is.width == was.width && is.height == was.height);
        FUZZ_CHECK(std::ranges::equal(drawn_pixels(is), drawn_pixels(was)));
        FUZZ_CHECK(is.x_offset == was.x_offset && is.y_offset == was.y_offset);
    }
    return 0;
}
