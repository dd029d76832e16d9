#pragma once
// A texture file in memory: type word, description, up to 100 table entries and
// their pictures, and the trailing block; beside it the group table of the last load.
#include <cstdint>
#include "pictures/fen_picture.h"
#include "pictures/pcx.h"
#include "util/limits.h"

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
    // TRUE when the file's header table went on past the 100 entries that were read;
    // such a file cannot be rewritten without losing the rest of its table.
    boolean table_cut = FALSE;

    // Every slot empty.
    void init();
    // Frees every header, picture and the trailing block, in all 100 slots, and
    // leaves the record empty; harmless on an empty record.
    void destroy();
};

// Which pictures share one run of pixel data: 50 rows of 10 picture numbers,
// a row ending at -1 or when full, the table ending at the first row starting with -1.
extern int16_t texture_groups[texture_group_rows][texture_group_members];

// FALSE for the type word 0x0080, which marks a file that is not a texture file.
boolean istexture(const unsigned i);

// Reads a texture file into an empty record, writing texerr.txt (in the working
// folder) as it goes. *num_pic, set to 0 by the caller, counts the entries read.
// On FALSE err_code tells why (0, 1 or 3), except when the file could not be
// opened; the record may then be partly filled and only destroy() applies to it.
// Running out of memory ends the run through bug.
boolean load_texture(const char* filename, TEXTURE_TYPE* texture, int16_t* num_pic);

// Writes the texture back in the layout it was read in, with the PCX picture's pixels
// in place of picture image_pos (1-based; a value naming no picture replaces none,
// and pcx_pic may then be null). Starts from the bytes of the file on disk, so bytes
// between the regions it writes are kept, and replaces the file atomically.
// texture_groups must still be those of the texture's load. FALSE when anything
// failed; the file is then as it was.
boolean save_texture(const char* filename, const TEXTURE_TYPE* texture, const PCX_PICTURE* pcx_pic,
                     int16_t num_pic, int16_t image_pos);
