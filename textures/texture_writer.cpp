// texture_writer.cpp
//
// Writes a texture file (the format is described in texture_reader.cpp) back in
// the layout it was read in. The new file is streamed, piece by piece, from the
// old bytes with the regions laid over them, so whatever lies between the regions
// (bytes the reader never looked at) is kept and the writer holds no more of the
// file than one piece, whatever its length.
#include "textures/texture_writer.h"
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "textures/texture_groups.h"
#include "pictures/little_endian.h"

namespace {

// One row of the group table, checked against the record.
struct group_run {
    int members[texture_group_members] = {};
    int count = 0;
    uint64_t start = 0;  // where its pixel data begins
    uint64_t end = 0;    // and ends
};

// The groups of the record's load, or false when a row names a picture the record lacks.
bool plan_groups(const TEXTURE_TYPE& texture, group_run (&runs)[texture_group_rows], int& rows)
{
    rows = 0;
    for (int g = 0; g < texture_group_rows && texture.groups[g][0] != -1; ++g) {
        group_run& run = runs[rows++];
        uint32_t last_header = 0;
        for (int k = 0; k < texture_group_members && texture.groups[g][k] != -1; ++k) {
            const int p = texture.groups[g][k];
            if (p < 0 || p >= max_texture_entries || !texture.header[p] || !texture.pics[p])
                return false;
            const TEXTURE_PIC& pic = *texture.pics[p];
            if (pic.image_size < 0 || (pic.image_size > 0 && !pic.buffer))
                return false;
            run.members[run.count++] = p;
            last_header = std::max(last_header, texture.header[p]->offset);
        }
        run.start = uint64_t{last_header} + texture_pic_header_bytes;
        run.end = run.start;
        for (int k = 0; k < run.count; ++k)
            run.end += static_cast<uint64_t>(texture.pics[run.members[k]]->image_size);
    }
    return true;
}

// The height field of a picture in a shared group, as it was read. The record keeps
// height / 4 rows, but the block (stored width x stored height bytes) still tells the
// stored height exactly; writing 4 x rows instead would shorten the block for the next
// reader and shift every later block of the group.
uint16_t shared_stored_height(const TEXTURE_PIC& pic)
{
    const uint32_t stored_width = pic.width / 4u;
    const uint32_t rows_times_4 = uint32_t{pic.height} * 4;
    if (stored_width == 0 || pic.image_size < 0)
        return static_cast<uint16_t>(rows_times_4);
    const uint32_t stored = static_cast<uint32_t>(pic.image_size) / stored_width;
    if (stored > UINT16_MAX || stored / 4 != pic.height || stored * stored_width != static_cast<uint32_t>(pic.image_size))
        return static_cast<uint16_t>(rows_times_4);
    return static_cast<uint16_t>(stored);
}

// Bytes streamed from the old file at a time (fewer for a shorter file).
constexpr size_t copy_piece_bytes = 64u * 1024;

}  // namespace

const char* describe(texture_write_error error)
{
    switch (error) {
    case texture_write_error::none:
        return "";
    case texture_write_error::incomplete_record:
        return "the texture record is not complete";
    case texture_write_error::wrong_pixels:
        return "the new pixels are not the size of the picture they replace";
    case texture_write_error::trailing_gone:
        return "the file no longer holds its trailing block whole";
    case texture_write_error::no_memory:
        return "no memory to write the file through";
    case texture_write_error::output_failed:
        return "the new file could not be written";
    }
    return "";
}

void texture_rewrite::add(uint64_t at, const uint8_t* bytes, size_t length)
{
    if (length == 0)
        return;
    regions_[count_++] = {at, bytes, length};
    reach_ = std::max(reach_, at + length);
}

// Lays every region, in order, over the piece of the file at `at`.
void texture_rewrite::lay_over(uint64_t at, uint8_t* piece, size_t length) const
{
    if (at >= reach_)
        return;
    const uint64_t piece_end = at + length;
    for (size_t i = 0; i < count_; ++i) {
        const region& r = regions_[i];
        const uint64_t from = std::max(r.at, at);
        const uint64_t to = std::min(r.at + r.length, piece_end);
        if (from < to)
            std::memcpy(piece + (from - at), r.bytes + (from - r.at), static_cast<size_t>(to - from));
    }
}

// Where the first region that reaches past `at` begins (`at` when one covers it);
// UINT64_MAX when none does.
uint64_t texture_rewrite::next_region(uint64_t at) const
{
    uint64_t next = UINT64_MAX;
    for (size_t i = 0; i < count_; ++i)
        if (regions_[i].at + regions_[i].length > at)
            next = std::min(next, std::max(regions_[i].at, at));
    return next;
}

// Where the regions that cover `at`, one after another, stop covering the file.
uint64_t texture_rewrite::covered_until(uint64_t at) const
{
    uint64_t until = at;
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t i = 0; i < count_; ++i) {
            const region& r = regions_[i];
            if (r.at <= until && r.at + r.length > until) {
                until = r.at + r.length;
                grew = true;
            }
        }
    }
    return until;
}

texture_write_error texture_rewrite::plan_record(const TEXTURE_TYPE& texture, int16_t num_pic,
                                                 const texture_replacement* replacement)
{
    count_ = 0;
    reach_ = end_ = 0;
    needs_old_to_end_ = false;
    const int count = std::clamp<int>(num_pic, 1, max_texture_entries);  // 0 is taken as 1
    for (int i = 0; i < count; ++i)
        if (!texture.header[i] || !texture.pics[i])
            return texture_write_error::incomplete_record;
    const int replaced = replacement ? replacement->index : -1;
    if (replacement) {
        // The new pixels must be the picture they replace, pixel for pixel.
        if (replaced < 0 || replaced >= count)
            return texture_write_error::wrong_pixels;
        const TEXTURE_PIC& pic = *texture.pics[replaced];
        if (replacement->pixels.data() == nullptr || replacement->pixels.size() != size_t{pic.width} * pic.height)
            return texture_write_error::wrong_pixels;
    }

    group_run runs[texture_group_rows];
    int rows = 0;
    if (!plan_groups(texture, runs, rows))
        return texture_write_error::incomplete_record;

    // How far the regions reach.
    uint64_t end = texture_file_header_bytes + uint64_t{texture_entry_bytes} * static_cast<unsigned>(count);
    for (int i = 0; i < count; ++i)
        end = std::max(end, uint64_t{texture.header[i]->offset} + texture_pic_header_bytes);
    uint64_t end_of_data = 0;
    for (int g = 0; g < rows; ++g)
        end_of_data = std::max(end_of_data, runs[g].end);
    end = std::max(end, end_of_data);
    needs_old_to_end_ = texture.extra_in_file && texture.extra_file_length > 0;
    if (texture.extra_file || needs_old_to_end_)
        end = std::max(end, end_of_data + texture.extra_file_length);
    end_ = end;

    // The regions, in the order they are laid down; a later one wins where two overlap.
    put_le16(file_header_, texture.type);
    std::memcpy(file_header_ + 2, texture.text, 24);
    add(0, file_header_, sizeof file_header_);

    for (int i = 0; i < count; ++i) {
        const TEXTURE_HEADER& entry = *texture.header[i];
        uint8_t* at = entries_[i];
        std::memset(at, 0, texture_entry_bytes);  // the entry's last 12 bytes are always written as zeros
        put_le16(at, entry.type1);
        put_le32(at + 2, entry.offset);
        put_le16(at + 6, entry.type2);
        add(texture_file_header_bytes + uint64_t{texture_entry_bytes} * static_cast<unsigned>(i), at,
            texture_entry_bytes);
    }

    for (int i = 0; i < count; ++i) {
        const TEXTURE_PIC& pic = *texture.pics[i];
        uint8_t* at = headers_[i];
        const bool shared = texture_group_size_of(i, texture.groups) > 1;
        put_le16(at, static_cast<uint16_t>(pic.x_offset));
        put_le16(at + 2, static_cast<uint16_t>(pic.y_offset));
        put_le16(at + 4, static_cast<uint16_t>(pic.width / 4));
        put_le16(at + 6, shared ? shared_stored_height(pic) : pic.height);
        std::memcpy(at + 8, pic.extra_header, sizeof pic.extra_header);
        add(texture.header[i]->offset, at, texture_pic_header_bytes);
    }

    for (int g = 0; g < rows; ++g) {
        uint64_t at = runs[g].start;
        for (int k = 0; k < runs[g].count; ++k) {
            const int p = runs[g].members[k];
            const TEXTURE_PIC& pic = *texture.pics[p];
            const auto block_bytes = static_cast<size_t>(pic.image_size);
            add(at, pic.buffer, block_bytes);
            if (p == replaced) {
                // A block longer than the picture (a shared group whose height is not a
                // multiple of 4) keeps its own bytes after the new pixels.
                add(at, replacement->pixels.data(), std::min(block_bytes, replacement->pixels.size()));
            }
            at += block_bytes;
        }
    }

    if (texture.extra_file)
        add(end_of_data, texture.extra_file, texture.extra_file_length);
    return texture_write_error::none;
}

texture_write_error texture_rewrite::plan_changes(const texture_layout& layout, std::span<const texture_change> changes)
{
    count_ = 0;
    reach_ = end_ = 0;
    needs_old_to_end_ = false;
    if (changes.size() > std::size(offsets_))
        return texture_write_error::wrong_pixels;
    for (size_t c = 0; c < changes.size(); ++c) {
        const texture_change& change = changes[c];
        if (change.index < 0 || static_cast<size_t>(change.index) >= layout.pictures.size())
            return texture_write_error::wrong_pixels;
        const texture_picture_place& place = layout.pictures[static_cast<size_t>(change.index)];
        const size_t rows_bytes = size_t{place.width} * place.height;
        if (change.pixels.size() != rows_bytes || rows_bytes > place.block_bytes ||
            (rows_bytes > 0 && change.pixels.data() == nullptr))
            return texture_write_error::wrong_pixels;
        add(place.block_offset, change.pixels.data(), rows_bytes);
        uint8_t* xy = offsets_[c];
        put_le16(xy, static_cast<uint16_t>(change.x_offset));
        put_le16(xy + 2, static_cast<uint16_t>(change.y_offset));
        add(place.header_offset, xy, sizeof offsets_[c]);
    }
    end_ = reach_;
    return texture_write_error::none;
}

texture_write_error texture_rewrite::prepare(texture_source& old, heap& from)
{
    // The old bytes; a file that vanished since the load gives none, and zeros stand
    // for them. A trailing block left in the file must still be there, whole.
    old_ = &old;
    const uint64_t old_bytes = old.size();
    if (needs_old_to_end_ && old_bytes < end_)
        return texture_write_error::trailing_gone;
    piece_ = heap_block(from, static_cast<size_t>(std::min<uint64_t>(copy_piece_bytes, std::max(end_, old_bytes))));
    if (!piece_)
        return texture_write_error::no_memory;
    return texture_write_error::none;
}

texture_write_error texture_rewrite::write(const texture_sink& out, const texture_copier& copy)
{
    if (!old_ || !piece_)
        return texture_write_error::no_memory;
    // Streamed piece by piece: the old bytes, or zeros past them up to the end of
    // the regions, with every region laid over them.
    uint64_t at = 0;
    uint64_t old_left = old_->size();
    for (;;) {
        size_t most = piece_.size();
        if (copy && old_left > 0) {
            // Old bytes up to the next region: copied as they are.
            const uint64_t unchanged_to = std::min(at + old_left, next_region(at));
            if (unchanged_to > at) {
                const uint64_t wanted = unchanged_to - at;
                uint64_t copied = 0;
                if (!copy(at, wanted, std::span<uint8_t>(piece_.data(), piece_.size()), copied))
                    return texture_write_error::output_failed;
                copied = std::min(copied, wanted);
                old_left = copied < wanted ? 0 : old_left - copied;
                at += copied;
                continue;
            }
            // In a region: a piece of regions only, so none of the old bytes
            // around them is written out by us.
            most = static_cast<size_t>(std::min<uint64_t>(most, covered_until(at) - at));
        }
        size_t got = 0;
        if (old_left > 0) {
            const size_t wanted = static_cast<size_t>(std::min<uint64_t>(most, old_left));
            got = std::min(old_->read_at(at, piece_.data(), wanted), wanted);
            old_left = got < wanted ? 0 : old_left - got;
        }
        const size_t to_end = at < end_ ? static_cast<size_t>(std::min<uint64_t>(most, end_ - at)) : 0;
        const size_t length = std::max(got, to_end);
        if (length == 0)
            break;
        std::memset(piece_.data() + got, 0, length - got);
        if (needs_old_to_end_ && got < length && at + got < end_)
            return texture_write_error::trailing_gone;  // the file lost part of its trailing block since it was measured
        lay_over(at, piece_.data(), length);
        if (!out(std::span<const uint8_t>(piece_.data(), length)))
            return texture_write_error::output_failed;
        at += length;
    }
    return texture_write_error::none;
}

std::string rewrite_texture(std::span<const uint8_t> file, const texture_layout& layout,
                            std::span<const texture_change> changes, heap& from, std::vector<uint8_t>& out)
{
    out.clear();
    texture_rewrite rewrite;
    memory_source old(file);
    texture_write_error e = rewrite.plan_changes(layout, changes);
    if (e == texture_write_error::none)
        e = rewrite.prepare(old, from);
    if (e == texture_write_error::none) {
        out.reserve(file.size());
        e = rewrite.write([&](std::span<const uint8_t> piece) {
            out.insert(out.end(), piece.begin(), piece.end());
            return true;
        });
    }
    if (e != texture_write_error::none)
        out.clear();
    return describe(e);
}
