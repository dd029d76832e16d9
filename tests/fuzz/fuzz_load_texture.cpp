// Texture files: the reader on the bytes, then the writer back over those bytes,
// then the reader again on what was written.
//
// The writer puts every region back where it was read, from the bytes it read, so
// a second load must find the same pictures, pixels and trailing block; and a
// second write of that second load must give the same bytes as the first write.
// One picture is also replaced by new pixels of its size, as from a PCX picture,
// to check that its pixels land in its block and nowhere else.
#include <algorithm>
#include <cstring>
#include <vector>
#include "fuzz_input.h"
#include "textures/texture.h"
#include "textures/texture_groups.h"
#include "textures/texture_writer.h"
#include "pictures/little_endian.h"

namespace {

struct loaded {
    TEXTURE_TYPE texture;
    int16_t count = 0;
    bool ok = false;

    loaded() { texture.init(); }
    ~loaded() { texture.destroy(); }
    loaded(const loaded&) = delete;
    loaded& operator=(const loaded&) = delete;

    void decode(std::span<const uint8_t> file)
    {
        const texture_result r = decode_texture(file, program_heap(), &texture, &count);
        ok = r.error == texture_error::none;
        FUZZ_CHECK(count >= 0 && count <= max_texture_entries);
        FUZZ_CHECK(r.error != texture_error::no_memory);  // the fuzzer's heap has room for every block
    }
};

// The record written back over the old bytes, as fenview writes it to its file.
bool write_back(const loaded& t, std::span<const uint8_t> old, const texture_replacement* replacement,
                std::vector<uint8_t>& out)
{
    out.clear();
    texture_rewrite rewrite;
    memory_source source(old);
    return rewrite.plan_record(t.texture, t.count, replacement) == texture_write_error::none &&
           rewrite.prepare(source, program_heap()) == texture_write_error::none &&
           rewrite.write([&](std::span<const uint8_t> piece) {
               out.insert(out.end(), piece.begin(), piece.end());
               return true;
           }) == texture_write_error::none;
}

// What a loaded picture must satisfy for every consumer that draws or writes it.
void check_loaded(const loaded& t)
{
    FUZZ_CHECK(t.count >= 1);
    for (int i = 0; i < max_texture_entries; ++i) {
        const TEXTURE_PIC* pic = t.texture.pics[i];
        FUZZ_CHECK((i < t.count) == (pic != nullptr));
        FUZZ_CHECK((i < t.count) == (t.texture.header[i] != nullptr));
        if (!pic)
            continue;
        FUZZ_CHECK(pic->image_size >= 0);
        FUZZ_CHECK(static_cast<uint64_t>(pic->image_size) >= uint64_t{pic->width} * pic->height);
        FUZZ_CHECK(pic->buffer != nullptr);
        // Touch every byte a consumer may read, so a short block shows at once.
        unsigned sum = 0;
        for (int32_t k = 0; k < pic->image_size; ++k)
            sum += pic->buffer[k];
        (void)sum;
    }
    FUZZ_CHECK((t.texture.extra_file != nullptr) == (t.texture.extra_file_length > 0));
}

bool same_pictures(const loaded& a, const loaded& b, int replaced, const std::vector<uint8_t>& pcx_pixels)
{
    if (a.count != b.count || a.texture.type != b.texture.type ||
        std::memcmp(a.texture.text, b.texture.text, sizeof a.texture.text) != 0 ||
        a.texture.extra_file_length != b.texture.extra_file_length)
        return false;
    if (a.texture.extra_file_length &&
        std::memcmp(a.texture.extra_file, b.texture.extra_file, a.texture.extra_file_length) != 0)
        return false;
    for (int i = 0; i < a.count; ++i) {
        const TEXTURE_HEADER& ha = *a.texture.header[i];
        const TEXTURE_HEADER& hb = *b.texture.header[i];
        if (ha.type1 != hb.type1 || ha.offset != hb.offset || ha.type2 != hb.type2)
            return false;
        const TEXTURE_PIC& pa = *a.texture.pics[i];
        const TEXTURE_PIC& pb = *b.texture.pics[i];
        if (pa.x_offset != pb.x_offset || pa.y_offset != pb.y_offset || pa.width != pb.width ||
            pa.height != pb.height || pa.image_size != pb.image_size ||
            std::memcmp(pa.extra_header, pb.extra_header, sizeof pa.extra_header) != 0)
            return false;
        const auto size = static_cast<size_t>(pa.image_size);
        if (i == replaced) {
            const size_t drawn = pcx_pixels.size();
            if ((drawn && std::memcmp(pb.buffer, pcx_pixels.data(), drawn) != 0) ||
                (size > drawn && std::memcmp(pb.buffer + drawn, pa.buffer + drawn, size - drawn) != 0))
                return false;
        } else if (size && std::memcmp(pa.buffer, pb.buffer, size) != 0) {
            return false;
        }
    }
    return true;
}

// A picture of stored width 0 in a shared group owns no bytes that could tell its
// stored height, so the writer stores 4 x rows and the remainder is lost. Where that
// height field shares bytes with another region (the description, another header),
// a second load can differ; such files are written and read again without comparing.
bool loses_a_height(const loaded& t, const uint8_t* data, size_t size)
{
    for (int p = 0; p < t.count; ++p) {
        const uint64_t at = t.texture.header[p]->offset;
        if (t.texture.pics[p]->width != 0 || texture_group_size_of(p, t.texture.groups) < 2 || at + 8 > size)
            continue;
        const unsigned stored_height = get_le16(data + at + 6);
        if (stored_height % 4 != 0)
            return true;
    }
    return false;
}

// Where picture p's pixel block lies, from the record's group table.
struct span64 {
    uint64_t start = 0, end = 0;
    bool overlaps(const span64& o) const { return start < o.end && o.start < end; }
};

span64 block_of(const loaded& t, int p)
{
    const auto& groups = t.texture.groups;
    for (int g = 0; g < texture_group_rows && groups[g][0] != -1; ++g) {
        uint64_t start = 0;
        int members = 0;
        for (; members < texture_group_members && groups[g][members] != -1; ++members)
            start = std::max<uint64_t>(start, t.texture.header[groups[g][members]]->offset);
        start += texture_pic_header_bytes;
        for (int k = 0; k < members; ++k) {
            const int q = groups[g][k];
            const auto bytes = static_cast<uint64_t>(t.texture.pics[q]->image_size);
            if (q == p)
                return {start, start + bytes};
            start += bytes;
        }
    }
    return {};
}

// True when no other region of the file shares a byte with picture p's block, so
// replacing its pixels can change nothing else.
bool block_stands_alone(const loaded& t, int p, uint64_t file_size)
{
    const span64 mine = block_of(t, p);
    std::vector<span64> others{{0, texture_file_header_bytes + uint64_t{texture_entry_bytes} * static_cast<uint64_t>(t.count)}};
    uint64_t end_of_data = 0;
    for (int q = 0; q < t.count; ++q) {
        const uint64_t at = t.texture.header[q]->offset;
        others.push_back({at, at + texture_pic_header_bytes});
        const span64 block = block_of(t, q);
        end_of_data = std::max(end_of_data, block.end);
        if (q != p)
            others.push_back(block);
    }
    others.push_back({end_of_data, std::max(end_of_data, file_size)});
    for (const span64& o : others)
        if (mine.overlaps(o))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::heap_scope heap;
    loaded first;
    first.decode(std::span<const uint8_t>(data, size));
    if (!first.ok)
        return 0;
    check_loaded(first);
    const std::span<const uint8_t> old(data, size);

    // Written back unchanged over its own bytes, then read again.
    const bool lossy = loses_a_height(first, data, size);
    std::vector<uint8_t> written;
    FUZZ_CHECK(write_back(first, old, nullptr, written));
    if (lossy) {
        loaded again;
        again.decode(written);
        return 0;
    }
    {
        loaded again;
        again.decode(written);
        FUZZ_CHECK(again.ok);
        FUZZ_CHECK(same_pictures(first, again, -1, {}));
        std::vector<uint8_t> twice;
        FUZZ_CHECK(write_back(again, written, nullptr, twice));
        FUZZ_CHECK(twice == written);
    }

    // One picture replaced by pixels of its size, as from a PCX picture (its header holds 16 signed bits).
    const int replaced = static_cast<int>((size ? data[size - 1] : 0) % first.count);
    const TEXTURE_PIC& target = *first.texture.pics[replaced];
    const size_t drawn = size_t{target.width} * target.height;
    if (target.width > INT16_MAX || target.height > INT16_MAX || drawn > (1u << 20) ||
        !block_stands_alone(first, replaced, size))
        return 0;
    std::vector<uint8_t> pcx_pixels(drawn);
    for (size_t k = 0; k < drawn; ++k)
        pcx_pixels[k] = static_cast<uint8_t>(k * 7 + 3);
    const texture_replacement replacement{replaced, pcx_pixels};
    std::vector<uint8_t> with_new;
    FUZZ_CHECK(write_back(first, old, &replacement, with_new));
    loaded replaced_load;
    replaced_load.decode(with_new);
    FUZZ_CHECK(replaced_load.ok);
    FUZZ_CHECK(same_pictures(first, replaced_load, replaced, pcx_pixels));
    return 0;
}
