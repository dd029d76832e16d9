#pragma once
// What the PCX writer asks of the user: whether an existing file may be replaced,
// and telling that a file could not be written. The picture code neither draws
// nor reads keys; the program's driver provides the questions here.
#include <cstddef>
#include "platform/process/boolean.h"

struct pcx_overwrite_questions {
    // TRUE to write to the name now in `filename` (the user may have typed another
    // into it, at most `filename_size` bytes); FALSE to write nothing.
    boolean (*may_write)(char* filename, size_t filename_size);
    // The file could not be written, for `reason` (the system's words; may be
    // empty); any earlier file of that name is unchanged.
    void (*not_written)(const char* filename, const char* reason);
};

// Until questions are given, an existing file is never replaced and a failed
// write is not told.
void set_pcx_overwrite_questions(const pcx_overwrite_questions& questions);

// For the writer.
boolean pcx_may_write(char* filename, size_t filename_size);
void pcx_not_written(const char* filename, const char* reason);
