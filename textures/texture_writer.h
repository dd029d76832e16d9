#pragma once
// The texture writer: a texture file's old bytes with some regions laid over
// them, streamed piece by piece from the old bytes (in memory or read from a
// source) to an output the caller gives, so the writer holds one piece of the
// file, whatever its length. Every region goes to the position it came from and
// no offset is recomputed, so the file neither grows nor shrinks by a picture.
//
// Two plans of the regions: the whole record as fenview writes it back
// (plan_record), or only the changed blocks of a layout (plan_changes).
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>
#include "platform/process/heap.h"
#include "textures/texture.h"
#include "textures/texture_layout.h"

enum class texture_write_error {
    none,
    incomplete_record,  // a slot the count names is empty, or a group names a picture the record lacks
    wrong_pixels,       // new pixels that are not the size of the picture they replace, or no picture
    trailing_gone,      // a trailing block left in the old file is no longer there whole
    no_memory,          // no room for the piece the file is streamed through
    output_failed,      // the output refused a piece
};

// Why a write did not happen, in a few words; empty for none.
const char* describe(texture_write_error error);

// The writer's output, a piece at a time: false when the piece could not be written.
using texture_sink = std::function<bool(std::span<const uint8_t> piece)>;

// Copies `length` old bytes from `at` on, which no region changes, to the output
// right after what it has so far (the same place in the new file): `copied` says
// how many, fewer only where the old bytes end sooner. False when they could not
// be read or written. `scratch` is the writer's piece, free for the copier to read
// through, so a copy takes no memory of its own. Lets the caller have the file
// system copy the bytes, holes kept as holes, instead of streaming them through
// the sink.
using texture_copier =
    std::function<bool(uint64_t at, uint64_t length, std::span<uint8_t> scratch, uint64_t& copied)>;

// New pixels for picture `index` (0-based): exactly its width x height bytes.
struct texture_replacement {
    int index = 0;
    std::span<const uint8_t> pixels;
};

// A picture of a layout changed: its rows and its offsets.
struct texture_change {
    int index = 0;  // 0-based
    int16_t x_offset = 0;
    int16_t y_offset = 0;
    std::span<const uint8_t> pixels;  // exactly width x height bytes
};

class texture_rewrite {
public:
    texture_rewrite() = default;
    texture_rewrite(const texture_rewrite&) = delete;
    texture_rewrite& operator=(const texture_rewrite&) = delete;

    // The record in the layout it was read in: the file header, the table (type1,
    // offset, type2, then 12 zero bytes an entry), the picture headers (x, y,
    // width / 4, height as read, 20 bytes as read), each group's pixel blocks
    // after the header of its member with the greatest offset, with `replacement`
    // (when given) over the first width x height bytes of its picture's block, and
    // the trailing block after the pixel data that ends last (one the reader left
    // in the file is copied from the old bytes, which must hold it whole).
    // `num_pic` 0 is taken as 1. The record's groups must still be those of its
    // load; the record and the pixels must outlive the write.
    texture_write_error plan_record(const TEXTURE_TYPE& texture, int16_t num_pic,
                                    const texture_replacement* replacement = nullptr);

    // Only the changed blocks of a file read as `layout`: each change's rows over
    // the first width x height bytes of its picture's block (the bytes a shared
    // picture owns past its rows stay) and its offsets in its picture header. The
    // changes must outlive the write; a later change wins where two overlap.
    texture_write_error plan_changes(const texture_layout& layout, std::span<const texture_change> changes);

    // Takes the piece the file goes through from `from`, and checks that `old`
    // holds what the plan copies from it. `old` must outlive the write.
    texture_write_error prepare(texture_source& old, heap& from);

    // Streams the old bytes (zeros past them up to the end of the regions) with
    // every region laid over them to `out`. With `copy`, the old bytes between
    // the regions go through it instead, each run of them in one call, and the
    // pieces given to `out` hold regions only (or the zeros past the old bytes).
    texture_write_error write(const texture_sink& out, const texture_copier& copy = {});

private:
    struct region {
        uint64_t at = 0;
        const uint8_t* bytes = nullptr;
        size_t length = 0;
    };
    void add(uint64_t at, const uint8_t* bytes, size_t length);
    void lay_over(uint64_t at, uint8_t* piece, size_t length) const;
    uint64_t next_region(uint64_t at) const;
    uint64_t covered_until(uint64_t at) const;

    // The file header, an entry and a picture header a picture, a block for each
    // member of each group row and the new pixels over it, and the trailing block.
    static constexpr size_t most_regions =
        2 + 2 * size_t{max_texture_entries} + 2 * size_t{texture_group_rows} * texture_group_members;
    region regions_[most_regions];
    size_t count_ = 0;
    uint64_t reach_ = 0;     // where the last region ends
    uint64_t end_ = 0;       // the least length of the new file
    bool needs_old_to_end_ = false;  // the old bytes must reach end_: they hold the trailing block

    uint8_t file_header_[texture_file_header_bytes] = {};
    uint8_t entries_[max_texture_entries][texture_entry_bytes] = {};
    uint8_t headers_[max_texture_entries][texture_pic_header_bytes] = {};
    uint8_t offsets_[most_regions / 2][4] = {};

    texture_source* old_ = nullptr;
    heap_block piece_;
};

// The file with the changes made, in memory: `out` the new bytes. An empty
// string, or why nothing was written.
std::string rewrite_texture(std::span<const uint8_t> file, const texture_layout& layout,
                            std::span<const texture_change> changes, heap& from, std::vector<uint8_t>& out);
