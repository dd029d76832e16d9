#pragma once
// FEN_PICTURE: one 256-colour picture in memory.
#include <cstdint>
#include "platform/process/heap.h"
#include "platform/process/boolean.h"

struct FEN_PICTURE {
    int16_t x_offset = 0;      // carried through unchanged, never used for drawing
    int16_t y_offset = 0;
    uint16_t width = 0;        // pixels per row
    uint16_t height = 0;       // rows
    int32_t image_size = 0;    // pixel bytes in buffer
    uint8_t* buffer = nullptr; // at least image_size + 1 bytes from the heap; freed by destroy()
    boolean rle = FALSE;       // how the picture was stored; buffer is always decoded

    void init() { *this = {}; }
    void destroy()
    {
        heap_free(buffer);
        init();
    }
    // Writes the picture as a 256-colour PCX file with the run's palette, after
    // asking whether to replace an existing file (fenview's driver defines it, with
    // its question: driver/pcx_files.h). FALSE when the write failed (and was told);
    // TRUE when the file was written or the user chose not to replace one.
    boolean save_pcx(const char* filename, const uint8_t* pal) const;
};
