#pragma once
// A texture file in memory: type word, description, up to 100 table entries and
// their pictures, the group table, and the trailing block.
//
// The reader takes bytes (all of them, or a source that reads them where asked),
// a heap for every record and block, and an optional sink for its report of the
// tables as found; it returns a result. It opens no file and ends nothing.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include "pictures/fen_picture.h"
#include "pictures/limits.h"
#include "platform/process/heap.h"

// Sizes of the file's fixed regions, in bytes.
constexpr uint32_t texture_file_header_bytes = 26;  // type word and 24-byte description
constexpr uint32_t texture_entry_bytes = 20;        // one entry of the header table
constexpr uint32_t texture_pic_header_bytes = 28;   // one picture header

struct TEXTURE_HEADER {
    uint16_t type1 = 0;
    uint32_t offset = 0;          // absolute position of the entry's 28-byte picture header
    uint16_t type2 = 0;
    uint8_t extra_header[12] = {};
};

struct TEXTURE_PIC : FEN_PICTURE {
    uint8_t extra_header[20] = {};  // the picture header's last 20 bytes, written back unchanged
    uint32_t block_offset = 0;      // where its pixel block lies in the file

    TEXTURE_PIC() { init(); }
    ~TEXTURE_PIC() { destroy(); }
    TEXTURE_PIC(const TEXTURE_PIC&) = delete;
    TEXTURE_PIC& operator=(const TEXTURE_PIC&) = delete;
};

struct TEXTURE_TYPE {
    uint16_t type = 0;
    char text[26] = {};                 // 24 description bytes and a NUL at index 24
    TEXTURE_HEADER* header[max_texture_entries] = {};
    TEXTURE_PIC* pics[max_texture_entries] = {};
    uint8_t* extra_file = nullptr;      // trailing block, null when the file has none
    uint32_t extra_file_length = 0;
    // TRUE when the reader left a trailing block longer than it was allowed to hold
    // in the file: extra_file stays null, and the writer copies the block's
    // extra_file_length bytes from the old file, where they still lie.
    boolean extra_in_file = FALSE;
    // TRUE when the file's header table went on past the 100 entries that were read;
    // such a file cannot be rewritten without losing the rest of its table.
    boolean table_cut = FALSE;
    // Which pictures share one run of pixel data: 50 rows of 10 picture numbers,
    // a row ending at -1 or when full, the table ending at the first row starting
    // with -1 (textures/texture_groups.h). No rows until a load builds them.
    int16_t groups[texture_group_rows][texture_group_members] = {};

    // Every slot empty, no groups.
    void init();
    // Frees every header, picture and the trailing block, in all 100 slots, and
    // leaves the record empty; harmless on an empty record. Each block goes back
    // to the heap it came from.
    void destroy();
};

// FALSE for the type word 0x0080, which marks a file that is not a texture file.
boolean istexture(const unsigned i);

// The bytes of a texture file, read where asked: a file the caller opened, or
// bytes in memory. The reader and the writer hold what they read in blocks of
// their own heap, so what a source holds besides is the caller's affair.
class texture_source {
public:
    virtual ~texture_source() = default;
    // The file's length, as measured when the source was made.
    virtual uint64_t size() const = 0;
    // Up to `count` bytes at `offset` into `to`: fewer only at the end of the file
    // or on a read error.
    virtual size_t read_at(uint64_t offset, uint8_t* to, size_t count) = 0;
};

// A source over bytes in memory.
class memory_source final : public texture_source {
public:
    explicit memory_source(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    size_t read_at(uint64_t offset, uint8_t* to, size_t count) override;
    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    std::span<const uint8_t> bytes_;
};

// Where the reader's report of the tables as found goes, a line or part of one
// at a time; an empty function leaves it out.
using texture_report = std::function<void(std::string_view text)>;

enum class texture_error {
    none,
    read_past_eof,  // a region runs past the end of the file
    invalid_type,   // the type word 0x0080
    overflow,       // too many groups or members, or a size no field holds
    no_memory,      // a record or block cannot be had
};

// The record or block that could not be had.
enum class texture_block { table_entry, picture, pixels, trailing };

struct texture_result {
    texture_error error = texture_error::none;
    texture_block block = texture_block::table_entry;  // for no_memory: which, for which
    int picture = 0;                                   // picture, and how many bytes
    uint64_t bytes = 0;
};

// Why a file was not read, in a few words; empty for none.
std::string texture_message(const texture_result& result);

// Reads a texture file into an empty record, every record and block from `from`,
// with the tables as found told to `report`. *num_pic, set to 0 by the caller,
// counts the entries read. A trailing block longer than `most_held` bytes is left
// in the file (extra_in_file). Over a source, the reader holds no more of the file
// than its pictures, a bounded window and a held trailing block. On an error the
// record may be partly filled and only destroy() applies to it.
texture_result decode_texture(texture_source& file, heap& from, TEXTURE_TYPE* texture, int16_t* num_pic,
                              const texture_report& report = {}, uint64_t most_held = UINT64_MAX);
// The same over bytes in memory, every trailing block held.
texture_result decode_texture(std::span<const uint8_t> file, heap& from, TEXTURE_TYPE* texture, int16_t* num_pic,
                              const texture_report& report = {});
