/*
 * Fills a picture_file from an IMG or CIF file and answers questions about what was read. Both
 * read_picture_file overloads pass a decode_fenpic call to read_into, which lends it the vectors'
 * storage and then keeps the result's fields. A move or clear() hands on or destroys the pictures,
 * so each buffer has one owner. The remaining functions only look at a loaded file: they word what
 * was left unread, give a picture's pixels, or test a change before it is written.
 */
#include "pictures/picture_records.h"
#include "pictures/conversion_rules.h"
#include <utility>

namespace {

template <class Read>
fenpic_result read_into(const fenpic_options& options, picture_file& out, Read read)
{
    out.clear();
    out.form = options.form;
    out.pictures.resize(max_pictures);
    out.places.resize(max_pictures);
    // The decoder writes through raw pointers, so both vectors need max_pictures slots beforehand;
    // afterwards they shrink to r.count, which must lie between 0 and max_pictures.
    const fenpic_result r = read(out.pictures.data(), out.palette.data(), out.places.data());
    out.pictures.resize(static_cast<size_t>(r.count));
    out.places.resize(static_cast<size_t>(r.count));
    if (r.error != fenpic_error::none) {
        // Destroys the pictures counted before the failure and also resets the form set above.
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
    // Moving onto itself would otherwise destroy the very pictures being moved.
    if (this != &other) {
        clear();
        form = other.form;
        // The exchange leaves the source's vector empty, so other.clear() below finds no picture
        // to destroy that now belongs here.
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
    // The palette pointer leads into this object, so the view must not outlive it; null means the
    // file brought no palette.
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
    // goes_on with a count of 0 means trailing bytes that form no record.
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
    // Widened before multiplying, so the product is computed in size_t: 320 x 200 gives 64000.
    return {p.buffer, size_t{p.width} * p.height};
}

std::string check_picture_change(const picture_file& file, const picture_change& c)
{
    const size_t pixels = size_t{c.width} * c.height;
    if (c.pixels.size() != pixels)
        return "the pixels do not fill " + std::to_string(c.width) + " x " + std::to_string(c.height);
    // What the writer can take is what the conversion rules allow a file whose
    // records are kept, of any size: records grow after the last, a full-screen
    // file holds its one picture.
    std::vector<picture_size> sizes;
    sizes.reserve(file.pictures.size());
    for (const FEN_PICTURE& p : file.pictures)
        sizes.push_back({p.width, p.height});
    target_summary target;
    target.kind = file.form == img_form::records ? target_kind::cif : target_kind::img;
    target.form = file.form;
    target.rewrite = target_rewrite::records_kept;
    target.exists = true;
    target.read = true;
    target.pictures = sizes;
    target.goes_on = file.goes_on;
    // c.index counts from 0, check_replacement from 1: index 0 is asked about as picture 1.
    const replace_check check = check_replacement(target, c.index + 1, c.width, c.height);
    // A differing size alone is no objection here; any other failed check returns its message.
    return check.ok() || check.reason == replace_reason::size_differs ? std::string() : replace_message(check);
}
