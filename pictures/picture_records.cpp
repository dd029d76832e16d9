#include "pictures/picture_records.h"
#include <utility>

namespace {

template <class Read>
fenpic_result read_into(const fenpic_options& options, picture_file& out, Read read)
{
    out.clear();
    out.form = options.form;
    out.pictures.resize(max_pictures);
    out.places.resize(max_pictures);
    const fenpic_result r = read(out.pictures.data(), out.palette.data(), out.places.data());
    out.pictures.resize(static_cast<size_t>(r.count));
    out.places.resize(static_cast<size_t>(r.count));
    if (r.error != fenpic_error::none) {
        out.clear();
        return r;
    }
    out.has_palette = r.palette_read;
    out.records_end = r.records_end;
    out.goes_on = r.more_left;
    out.more_records = r.more_records;
    return r;
}

}  // namespace

picture_file& picture_file::operator=(picture_file&& other) noexcept
{
    if (this != &other) {
        clear();
        form = other.form;
        pictures = std::exchange(other.pictures, {});
        places = std::exchange(other.places, {});
        has_palette = other.has_palette;
        palette = other.palette;
        records_end = other.records_end;
        goes_on = other.goes_on;
        more_records = other.more_records;
        other.clear();
    }
    return *this;
}

void picture_file::clear()
{
    for (FEN_PICTURE& p : pictures)
        p.destroy();
    pictures.clear();
    places.clear();
    form = img_form::records;
    has_palette = false;
    palette = {};
    records_end = 0;
    goes_on = false;
    more_records = 0;
}

picture_file_view picture_file::view(std::span<const uint8_t> bytes) const
{
    return {form, pictures, bytes, places, records_end, has_palette ? palette.data() : nullptr};
}

fenpic_result read_picture_file(std::span<const uint8_t> file, const fenpic_options& options, heap& from,
                                picture_file& out)
{
    return read_into(options, out, [&](FEN_PICTURE* pic, uint8_t* pal, picture_place* places) {
        return decode_fenpic(file, options, from, pic, pal, places);
    });
}

fenpic_result read_picture_file(size_t file_size, const file_bytes_at& bytes, const fenpic_options& options,
                                heap& from, picture_file& out)
{
    return read_into(options, out, [&](FEN_PICTURE* pic, uint8_t* pal, picture_place* places) {
        return decode_fenpic(file_size, bytes, options, from, pic, pal, places);
    });
}

std::string records_not_read(const picture_file& file)
{
    if (!file.goes_on)
        return {};
    const uint32_t n = file.more_records;
    if (n == 0)
        return "the file goes on after picture " + std::to_string(file.pictures.size()) +
               " with bytes that are no whole record";
    return (n >= max_counted_records ? "at least " : "") + std::to_string(n) + (n == 1 ? " more record" : " more records") +
           " after picture " + std::to_string(file.pictures.size()) + (n == 1 ? " is" : " are") + " not read";
}

std::span<const uint8_t> drawn_pixels(const FEN_PICTURE& p)
{
    if (!p.buffer)
        return {};
    return {p.buffer, size_t{p.width} * p.height};
}

std::string check_picture_change(const picture_file& file, const picture_change& c)
{
    const int count = static_cast<int>(file.pictures.size());
    const size_t pixels = size_t{c.width} * c.height;
    if (c.pixels.size() != pixels)
        return "the pixels do not fill " + std::to_string(c.width) + " x " + std::to_string(c.height);
    if (file.form != img_form::records && c.index != 0)
        return "a full-screen IMG file holds one picture";
    if (file.form == img_form::records) {
        if (c.index < 0 || c.index > count)
            return "no picture " + std::to_string(c.index + 1) + " (the file holds " + std::to_string(count) + ")";
        if (c.index == count && (count >= max_pictures || file.goes_on))
            return "the file already holds " + std::to_string(max_pictures) + " pictures";
    }
    // The sizes the reader takes back, in its own words.
    return picture_fit_reason(img_cif_fit(c.width, c.height, file.form));
}
