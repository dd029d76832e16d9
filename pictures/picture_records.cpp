// The records are read with the reader's cores (pictures/img_cif.h); this walk
// keeps where each record lies so that unchanged records can be copied.
#include "pictures/picture_records.h"
#include <algorithm>
#include <cstring>
#include "pictures/img_cif.h"
#include "pictures/byte_reader.h"
#include "pictures/little_endian.h"

namespace {

// The headerless forms: one picture, which is the whole file but for the palette.
std::string read_full_screen(size_t file_size, const file_bytes_at& bytes, img_form form, bool keep_pixels,
                             picture_records& out)
{
    out.form = form;
    picture_record r;
    r.width = img_full_screen_width;
    r.height = img_full_screen_height;
    r.length = img_full_screen_bytes;
    if (keep_pixels) {
        const std::span<const uint8_t> pixels = bytes(0, img_full_screen_bytes);
        r.pixels.assign(pixels.begin(), pixels.end());
    }
    out.records.push_back(std::move(r));
    if (form == img_form::full_screen_with_palette) {
        out.has_palette = true;
        const std::span<const uint8_t> palette = bytes(img_full_screen_bytes, pal_bytes);
        std::copy(palette.begin(), palette.end(), out.palette.begin());
    }
    out.records_end = file_size;
    return {};
}

std::string refusal(fenpic_error error, int picture, const fenpic_record& header)
{
    const std::string which = "picture " + std::to_string(picture) + ": ";
    if (error == fenpic_error::too_large)
        return which + "too large (" + std::to_string(header.width) + " x " + std::to_string(header.height) + ")";
    return which + "its header is cut short";
}

// A general-form record, uncompressed, with an unused word of 0 (the pixels
// fit the size field: check_picture_change holds them to the reader's limits).
void put_record(std::vector<uint8_t>& out, const picture_change& c)
{
    uint8_t header[fenpic_record_header_bytes] = {};
    put_le16(header, static_cast<uint16_t>(c.x_offset));
    put_le16(header + 2, static_cast<uint16_t>(c.y_offset));
    put_le16(header + 4, c.width);
    put_le16(header + 6, c.height);
    put_le16(header + 10, static_cast<uint16_t>(c.pixels.size()));
    out.insert(out.end(), header, header + sizeof header);
    out.insert(out.end(), c.pixels.begin(), c.pixels.end());
}

const picture_change* change_for(std::span<const picture_change> changes, int index)
{
    for (const picture_change& c : changes)
        if (c.index == index)
            return &c;
    return nullptr;
}

}  // namespace

std::string read_picture_records(std::span<const uint8_t> file, const fenpic_options& options,
                                 picture_records& out, bool keep_pixels)
{
    const auto bytes = [file](size_t offset, size_t count) {
        const size_t from = std::min(offset, file.size());
        return file.subspan(from, std::min(count, file.size() - from));
    };
    return read_picture_records(file.size(), bytes, options, out, keep_pixels);
}

std::string read_picture_records(size_t file_size, const file_bytes_at& bytes, const fenpic_options& options,
                                 picture_records& out, bool keep_pixels)
{
    out = {};
    if (options.form != img_form::records)
        return read_full_screen(file_size, bytes, options.form, keep_pixels, out);
    if (file_size == 0)
        return "the file is empty";

    // The reader's own record cores, over the bytes of one record at a time.
    size_t at = 0;
    for (int i = 0; i < max_pictures; ++i) {
        fenpic_record header;
        byte_reader header_bytes(bytes(at, fenpic_record_header_bytes));
        if (const fenpic_error error = decode_fenpic_record_header(header_bytes, options.cif, header);
            error != fenpic_error::none)
            return refusal(error, i + 1, header);
        picture_record r;
        r.offset = at;
        r.x_offset = header.x_offset;
        r.y_offset = header.y_offset;
        r.width = header.width;
        r.height = header.height;
        r.rle = header.rle;
        const size_t body_at = at + fenpic_record_header_bytes;
        size_t body_length = 0;
        if (!keep_pixels && !header.rle) {
            body_length = std::min<size_t>(header.image_size, file_size - std::min(body_at, file_size));
            r.cut_short = body_length < header.image_size;
        } else {
            // A compressed picture's codes take at most two bytes a pixel, so these
            // bytes run out only where the file does.
            const size_t most = header.rle ? cif_skipped_block_bytes + 2 * size_t{header.image_size} : header.image_size;
            byte_reader in(bytes(body_at, most));
            if (keep_pixels) {
                // An IMG record may claim fewer bytes than it shows: the rest stays 0.
                const size_t drawn = size_t{header.width} * header.height;
                std::vector<uint8_t> pixels(std::max(size_t{header.image_size}, drawn), 0);
                decode_fenpic_record_pixels(in, header, std::span<uint8_t>(pixels.data(), header.image_size));
                pixels.resize(drawn);
                r.pixels = std::move(pixels);
            } else {
                skip_fenpic_record_pixels(in, header);
            }
            body_length = in.position();
            r.cut_short = in.past_end();
        }
        r.length = fenpic_record_header_bytes + body_length;
        at += r.length;
        out.records.push_back(std::move(r));
        out.records_end = at;
        if (at + size_t{picture_file_slack} >= file_size)
            return {};
    }
    out.goes_on = true;
    return {};
}

std::string check_picture_change(const picture_records& file, const picture_change& c)
{
    const int count = static_cast<int>(file.records.size());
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

std::vector<uint8_t> rewrite_picture_file(std::span<const uint8_t> file, const picture_records& records,
                                          std::span<const picture_change> changes)
{
    std::vector<uint8_t> out;
    out.reserve(file.size() + 1024);
    if (records.form != picture_file_form::records) {
        out.assign(file.begin(), file.end());
        if (const picture_change* c = change_for(changes, 0))
            std::copy(c->pixels.begin(), c->pixels.end(), out.begin());
        return out;
    }
    const int count = static_cast<int>(records.records.size());
    for (int i = 0; i < count; ++i) {
        const picture_record& r = records.records[static_cast<size_t>(i)];
        if (const picture_change* c = change_for(changes, i)) {
            put_record(out, *c);
        } else {
            const size_t end = std::min(r.offset + r.length, file.size());
            out.insert(out.end(), file.begin() + static_cast<ptrdiff_t>(r.offset),
                       file.begin() + static_cast<ptrdiff_t>(end));
        }
    }
    if (const picture_change* c = change_for(changes, count))
        put_record(out, *c);
    const size_t end = std::min(records.records_end, file.size());
    out.insert(out.end(), file.begin() + static_cast<ptrdiff_t>(end), file.end());
    return out;
}
