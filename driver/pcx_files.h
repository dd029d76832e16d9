#pragma once
// fenview's PCX files by name: the picture to convert, its palette, and the export
// of a picture, each over the format library's codec (pictures/pcx.h), with the
// program's reports and questions.
#include <cstddef>
#include <functional>
#include <optional>
#include "pictures/fen_picture.h"
#include "pictures/pcx.h"
#include "pictures/pcx_palette.h"
#include "platform/process/boolean.h"

// Reads the PCX file `filename` into `image`, its buffer from the run's heap.
// Always TRUE: ends the run through bug when the file cannot be opened or the
// decoder refuses it, each with its own report.
boolean load_pcx(const char* filename, PCX_PICTURE* image);

// The palette of the PCX file on disk; none when it has none or cannot be read.
std::optional<pcx_colours> read_pcx_palette(const char* filename);

// What the PCX export asks of the user.
struct pcx_write_questions {
    // TRUE to write to the name now in `filename` (the user may have typed another
    // into it, at most `filename_size` bytes); FALSE to write nothing.
    std::function<boolean(char* filename, size_t filename_size)> may_write;
    // The file could not be written, for `reason` (the system's words; may be
    // empty); any earlier file of that name is unchanged.
    std::function<void(const char* filename, const char* reason)> not_written;
    // The file was written under this name (the one typed, when the user typed
    // another); may be empty.
    std::function<void(const char* filename)> written = {};
};

// Writes `pic` as a PCX file with the palette `pal` (its first 768 bytes) to
// `filename`, after `ask.may_write` allowed it, through the files layer's atomic
// replace. TRUE when written or when the user chose not to write; FALSE when the
// write failed (ask.not_written was told). A file that cannot be created ends the
// run through bug. The view and export loop asks the program's questions with the
// run's settings (pcx_questions, driver/questions.h); FEN_PICTURE::save_pcx asks
// them on the console.
boolean save_pcx_asking(const FEN_PICTURE& pic, const char* filename, const uint8_t* pal,
                        const pcx_write_questions& ask);
