// The record layout is the one at the top of pictures/img_cif_reader.cpp; this
// walk keeps where each record lies so that unchanged records can be copied.
#include "pictures/picture_records.h"
#include <algorithm>
#include <cstring>
#include "pictures/fen_rle.h"
#include "pictures/fen_rle_skip.h"
#include "pictures/img_cif.h"
#include "util/byte_reader.h"

namespace {

constexpr uint16_t full_screen_width = 320;
constexpr uint16_t full_screen_height = 200;

std::string read_full_screen(size_t file_size, const file_bytes_at& bytes, bool with_palette, bool keep_pixels,
                             picture_records& out)
{
    out.form = with_palette ? picture_file_form::full_screen_with_palette : picture_file_form::full_screen;
    picture_record r;
    r.width = full_screen_width;
    r.height = full_screen_height;
    r.length = img_full_screen_bytes;
    if (keep_pixels) {
        const std::span<const uint8_t> pixels = bytes(0, img_full_screen_bytes);
        r.pixels.assign(pixels.begin(), pixels.end());
    }
    out.records.push_back(std::move(r));
    if (with_palette) {
        out.has_palette = true;
        const std::span<const uint8_t> palette = bytes(img_full_screen_bytes, pal_bytes);
        std::copy(palette.begin(), palette.end(), out.palette.begin());
    }
    out.records_end = file_size;
    return {};
}

void put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void put_record(std::vector<uint8_t>& out, const picture_change& c)
{
    put16(out, static_cast<uint16_t>(c.x_offset));
    put16(out, static_cast<uint16_t>(c.y_offset));
    put16(out, c.width);
    put16(out, c.height);
    put16(out, 0);
    put16(out, static_cast<unsigned>(c.pixels.size()));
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

std::string read_picture_records(std::span<const uint8_t> file, bool cif, bool img_name,
                                 picture_records& out, bool keep_pixels)
{
    const auto bytes = [file](size_t offset, size_t count) {
        return file.subspan(std::min(offset, file.size())).first(std::min(count, file.size() - std::min(offset, file.size())));
    };
    return read_picture_records(file.size(), bytes, cif, img_name, out, keep_pixels);
}

std::string read_picture_records(size_t file_size, const file_bytes_at& bytes, bool cif, bool img_name,
                                 picture_records& out, bool keep_pixels)
{
    out = {};
    if (img_name && file_size == size_t{img_full_screen_bytes})
        return read_full_screen(file_size, bytes, false, keep_pixels, out);
    if (img_name && file_size == size_t{img_full_screen_with_palette_bytes})
        return read_full_screen(file_size, bytes, true, keep_pixels, out);
    if (file_size == 0)
        return "the file is empty";

    size_t at = 0;
    for (int i = 0; i < max_pictures; ++i) {
        picture_record r;
        r.offset = at;
        byte_reader header(bytes(at, record_header_bytes));
        uint16_t x = 0, y = 0, unused = 0;
        if (!header.get_u16le(x) || !header.get_u16le(y) || !header.get_u16le(r.width) || !header.get_u16le(r.height) ||
            !header.get_u16le(unused) || !header.get_u16le(r.size_field))
            return "picture " + std::to_string(i + 1) + ": its header is cut short";
        r.x_offset = static_cast<int16_t>(x);
        r.y_offset = static_cast<int16_t>(y);
        const uint32_t drawn = uint32_t{r.width} * r.height;
        r.rle = cif && r.size_field != drawn;
        const uint32_t stored = r.rle ? drawn : r.size_field;
        if (stored > max_picture_bytes || r.width > max_picture_width || r.height > max_picture_height)
            return "picture " + std::to_string(i + 1) + ": too large (" + std::to_string(r.width) + " x " +
                   std::to_string(r.height) + ")";
        const size_t body_at = at + record_header_bytes;
        size_t body_length = 0;
        if (!keep_pixels && !r.rle) {
            body_length = std::min<size_t>(stored, file_size - std::min(body_at, file_size));
            r.cut_short = body_length < stored;
        } else {
            // A compressed picture's codes take at most two bytes a pixel, so these
            // bytes run out only where the file does.
            const size_t most = r.rle ? cif_skipped_block_bytes + 2 * size_t{drawn} : stored;
            byte_reader in(bytes(body_at, most));
            if (!keep_pixels) {
                in.skip(cif_skipped_block_bytes);
                fen_rle_skip(in, drawn);
            } else {
                std::vector<uint8_t> data(std::max(stored, drawn), 0);
                if (r.rle) {
                    in.skip(cif_skipped_block_bytes);
                    fen_rle_decode(in, std::span<uint8_t>(data.data(), drawn));
                } else {
                    in.read(std::span<uint8_t>(data.data(), stored));
                }
                data.resize(drawn);
                r.pixels = std::move(data);
            }
            body_length = in.position();
            r.cut_short = in.past_end();
        }
        r.length = record_header_bytes + body_length;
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
    if (file.form != picture_file_form::records) {
        if (c.index != 0)
            return "a full-screen IMG file holds one picture";
        if (c.width != full_screen_width || c.height != full_screen_height)
            return "a full-screen IMG picture is 320 x 200";
        return {};
    }
    if (c.index < 0 || c.index > count)
        return "no picture " + std::to_string(c.index + 1) + " (the file holds " + std::to_string(count) + ")";
    if (c.index == count && (count >= max_pictures || file.goes_on))
        return "the file already holds " + std::to_string(max_pictures) + " pictures";
    if (pixels > max_picture_bytes || c.width > max_picture_width || c.height > max_picture_height)
        return std::to_string(c.width) + " x " + std::to_string(c.height) + " is larger than " +
               std::to_string(max_picture_width) + " x " + std::to_string(max_picture_height) + " or " +
               std::to_string(max_picture_bytes) + " pixels, which the game's reader refuses";
    return {};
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
