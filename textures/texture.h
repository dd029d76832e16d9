#pragma once
// A texture file in memory: type word, description, up to 100 table entries and
// their pictures, the group table, and the trailing block.
#include <cstdint>
#include <cstdio>
#include <span>
#include "pictures/fen_picture.h"
#include "pictures/pcx.h"
#include "pictures/limits.h"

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
    // TRUE when the loader left a trailing block longer than max_held_trailing_bytes
    // in the file: extra_file stays null, and the writer copies the block's
    // extra_file_length bytes from the file on disk, where they still lie.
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
    // leaves the record empty; harmless on an empty record.
    void destroy();
};

// FALSE for the type word 0x0080, which marks a file that is not a texture file.
boolean istexture(const unsigned i);

enum class texture_error {
    none,
    read_past_eof,  // a region runs past the end of the file (ERR_READ_PAST_EOF)
    invalid_type,   // the type word 0x0080 (ERR_INVALID_FILE_TYPE)
    overflow,       // too many groups or members, or a size no field holds (ERR_OVERFLOW)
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

// The err_code value (an index of err_desc, util/genutil.h) of a reader's error.
uint16_t texture_err_code(texture_error error);

// Reads a texture file from its bytes into an empty record, with the tables as
// found written to `report` when it is not null. *num_pic, set to 0 by the caller,
// counts the entries read. On an error the record may be partly filled and only
// destroy() applies to it.
texture_result decode_texture(std::span<const uint8_t> file, TEXTURE_TYPE* texture, int16_t* num_pic,
                              FILE* report = nullptr);

// decode_texture over a texture file, writing texerr.txt (in the working folder) as
// it goes, holding no more of the file than the pictures and a bounded trailing
// block (a longer one stays in the file: extra_in_file). On FALSE *err_code (when given) tells why (0, 1 or 3), except when the file could not
// be opened: it is then left as it was. Running out of memory ends the run through bug.
boolean load_texture(const char* filename, TEXTURE_TYPE* texture, int16_t* num_pic, uint16_t* err_code = nullptr);

// Writes the texture back in the layout it was read in, with the PCX picture's pixels
// in place of picture image_pos (1-based; a value naming no picture replaces none,
// and pcx_pic may then be null). Starts from the bytes of the file on disk, so bytes
// between the regions it writes are kept, and replaces the file atomically.
// The record's groups must still be those of its load. FALSE when anything
// failed; the file is then as it was.
boolean save_texture(const char* filename, const TEXTURE_TYPE* texture, const PCX_PICTURE* pcx_pic,
                     int16_t num_pic, int16_t image_pos);
