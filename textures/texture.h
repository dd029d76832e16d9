#pragma once
// A texture file in memory: type word, description, up to 100 table entries and
// their pictures, and the trailing block; beside it the group table of the last load.
#include <cstdint>
#include "pictures/fen_picture.h"
#include "pictures/pcx.h"
#include "util/limits.h"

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

    void init();
    void destroy();
};

// Which pictures share one run of pixel data: 50 rows of 10 picture numbers,
// a row ending at -1 or when full, the table ending at the first row starting with -1.
extern int16_t texture_groups[texture_group_rows][texture_group_members];

// FALSE for the type word 0x0080, which marks a file that is not a texture file.
boolean istexture(const unsigned i);

// Reads a texture file into an empty record, writing texerr.txt as it goes.
// *num_pic counts the entries read. On FALSE err_code tells why (0, 1 or 3),
// except when the file could not be opened.
boolean load_texture(const char* filename, TEXTURE_TYPE* texture, int16_t* num_pic);

// Writes the texture back in the layout it was read in, with the PCX picture's pixels
// in place of picture image_pos (1-based; a value naming no picture replaces none).
boolean save_texture(const char* filename, const TEXTURE_TYPE* texture, const PCX_PICTURE* pcx_pic,
                     int16_t num_pic, int16_t image_pos);
