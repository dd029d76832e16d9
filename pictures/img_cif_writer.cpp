// Writes a picture file from the pictures in memory and the changes to make
// (the layout is at the top of img_cif_reader.cpp):
//
//   record              keep_unchanged           rebuild_every_record
//   named by a change   the change's offsets,    the change's offsets, size
//                       size and pixels, in the  and pixels, uncompressed
//                       change's compression
//   an offsets-only one its bytes as read, the   as any other, with the change's
//                       change's offsets         offsets
//   any other           its bytes as read        its picture's offsets and pixels,
//                                                size = low 16 bits of image_size
//   after the last      the file's bytes there   nothing
//
// A record made anew has an unused word of 0. Uncompressed, it has no 64-byte
// block; compressed (keep_unchanged in a CIF file only), the block of the record
// it replaces when that was compressed, else zeros. A full-screen file keeps its
// form: its 64000 pixels, then for the longer form its palette.
#include <algorithm>
#include "pictures/img_cif.h"
#include "pictures/limits.h"
#include "pictures/little_endian.h"

namespace {

// A general-form record, uncompressed: the size field holds the pixels' count.
void put_record(std::vector<uint8_t>& out, int16_t x_offset, int16_t y_offset, uint16_t width, uint16_t height,
                std::span<const uint8_t> pixels)
{
    uint8_t header[fenpic_record_header_bytes] = {};
    put_le16(header, static_cast<uint16_t>(x_offset));
    put_le16(header + 2, static_cast<uint16_t>(y_offset));
    put_le16(header + 4, width);
    put_le16(header + 6, height);
    put_le16(header + 10, static_cast<uint16_t>(pixels.size()));
    out.insert(out.end(), header, header + sizeof header);
    out.insert(out.end(), pixels.begin(), pixels.end());
}

void put_change(std::vector<uint8_t>& out, const picture_change& c)
{
    put_record(out, c.x_offset, c.y_offset, c.width, c.height, c.pixels);
}

// A change kept in the file's own forms: by default the form of the record it
// replaces, a compressed one with its 64-byte block as it was.
void put_kept_change(std::vector<uint8_t>& out, const picture_file_view& file, const picture_change& c)
{
    const auto at = static_cast<size_t>(c.index);
    const FEN_PICTURE* old = at < file.pictures.size() ? &file.pictures[at] : nullptr;
    const bool old_rle = old && old->rle;
    const record_compression how = c.compression ? *c.compression
                                   : !old        ? record_compression::smaller
                                   : old_rle     ? record_compression::always
                                                 : record_compression::never;
    std::span<const uint8_t> block;
    if (old_rle && at < file.places.size()) {
        const size_t from = file.places[at].offset + fenpic_record_header_bytes;
        if (from <= file.file.size() && file.file.size() - from >= cif_skipped_block_bytes)
            block = file.file.subspan(from, cif_skipped_block_bytes);
    }
    append_fenpic_record(out, c.x_offset, c.y_offset, c.width, c.height, c.pixels, file.cif, how, block);
}

const picture_change* change_for(std::span<const picture_change> changes, int index)
{
    for (const picture_change& c : changes)
        if (c.index == index)
            return &c;
    return nullptr;
}

picture_write_error check_change(const picture_file_view& file, const picture_change& c)
{
    const size_t pixels = size_t{c.width} * c.height;
    if (c.pixels.size() != pixels)
        return picture_write_error::pixels_missing;
    if (file.form != img_form::records) {
        if (c.index != 0)
            return picture_write_error::no_such_picture;
        if (c.width != img_full_screen_width || c.height != img_full_screen_height)
            return picture_write_error::not_full_screen;
        return picture_write_error::none;
    }
    if (c.index < 0 || static_cast<size_t>(c.index) > file.pictures.size() ||
        (c.offsets_only && static_cast<size_t>(c.index) == file.pictures.size()))
        return picture_write_error::no_such_picture;
    if (pixels > max_written_picture_bytes && !c.offsets_only)
        return picture_write_error::too_large;
    return picture_write_error::none;
}

picture_write_result full_screen(const picture_file_view& file, const picture_change* c, record_form form)
{
    picture_write_result r;
    std::span<const uint8_t> pixels;
    if (c)
        pixels = c->pixels;
    else if (!file.pictures.empty() && file.pictures[0].buffer)
        pixels = {file.pictures[0].buffer, size_t{img_full_screen_bytes}};
    std::span<const uint8_t> palette;
    if (file.form == img_form::full_screen_with_palette) {
        if (form == record_form::rebuild_every_record && file.palette)
            palette = {file.palette, pal_bytes};
        else if (file.file.size() >= size_t{img_full_screen_with_palette_bytes})
            palette = file.file.subspan(size_t{img_full_screen_bytes}, pal_bytes);
    }
    if (pixels.size() != size_t{img_full_screen_bytes} ||
        (file.form == img_form::full_screen_with_palette && palette.empty())) {
        r.error = picture_write_error::pixels_missing;
        return r;
    }
    r.bytes.assign(pixels.begin(), pixels.end());
    r.bytes.insert(r.bytes.end(), palette.begin(), palette.end());
    return r;
}

}  // namespace

const char* describe(picture_write_error error)
{
    switch (error) {
    case picture_write_error::none:
        return "";
    case picture_write_error::pixels_missing:
        return "a picture's pixels are not all in memory";
    case picture_write_error::too_large:
        return "a picture of an IMG or CIF file holds at most 65535 pixels";
    case picture_write_error::not_full_screen:
        return "the file is a full-screen picture, which only a 320 x 200 picture can replace";
    case picture_write_error::no_such_picture:
        return "no such picture in the file";
    }
    return "";
}

picture_write_result write_picture_file(const picture_file_view& file, std::span<const picture_change> changes,
                                        record_form form)
{
    picture_write_result r;
    for (const picture_change& c : changes)
        if ((r.error = check_change(file, c)) != picture_write_error::none)
            return r;
    if (file.form != img_form::records)
        return full_screen(file, change_for(changes, 0), form);

    const bool keep = form == record_form::keep_unchanged;
    if (keep && file.places.size() != file.pictures.size()) {
        r.error = picture_write_error::pixels_missing;
        return r;
    }
    std::vector<uint8_t>& out = r.bytes;
    out.reserve(keep ? file.file.size() + 1024 : 0);
    const int count = static_cast<int>(file.pictures.size());
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<size_t>(i);
        const picture_change* c = change_for(changes, i);
        if (c && !c->offsets_only) {
            if (keep)
                put_kept_change(out, file, *c);
            else
                put_change(out, *c);
        } else if (keep) {
            const picture_place& place = file.places[at];
            const size_t from = std::min(place.offset, file.file.size());
            const size_t end = std::min(place.offset + place.length, file.file.size());
            const size_t header_at = out.size();
            out.insert(out.end(), file.file.begin() + static_cast<ptrdiff_t>(from),
                       file.file.begin() + static_cast<ptrdiff_t>(std::max(from, end)));
            if (c) {
                // A record read has its whole header; the offsets are its first two words.
                if (out.size() - header_at < fenpic_record_header_bytes) {
                    r.error = picture_write_error::pixels_missing;
                    r.bytes.clear();
                    return r;
                }
                put_le16(out.data() + header_at, static_cast<uint16_t>(c->x_offset));
                put_le16(out.data() + header_at + 2, static_cast<uint16_t>(c->y_offset));
            }
        } else {
            const FEN_PICTURE& p = file.pictures[at];
            // The size field holds the low 16 bits, and exactly that many pixels follow it.
            const auto size = static_cast<uint16_t>(p.image_size);
            if (size > 0 && !p.buffer) {
                r.error = picture_write_error::pixels_missing;
                r.bytes.clear();
                return r;
            }
            put_record(out, c ? c->x_offset : p.x_offset, c ? c->y_offset : p.y_offset, p.width, p.height,
                       {p.buffer, size});
        }
    }
    if (const picture_change* c = change_for(changes, count)) {
        if (keep)
            put_kept_change(out, file, *c);
        else
            put_change(out, *c);
    }
    if (keep) {
        const size_t end = std::min(file.records_end, file.file.size());
        out.insert(out.end(), file.file.begin() + static_cast<ptrdiff_t>(end), file.file.end());
    }
    return r;
}
