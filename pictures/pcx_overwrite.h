#pragma once
// The PCX writer's questions and messages: the one part of the picture code that
// talks to the user, on the graphics screen while `display` is set, else on the console.
#include <cstddef>
#include "platform/boolean.h"

// Asks before a file is replaced: TRUE to write to the name now in `filename`
// (it did not exist, or the user agreed), FALSE when the user cancelled with Esc
// (or input ended). On N the user types another name, which is copied into
// `filename` and asked about in turn. On the screen the name is edited in place,
// at most 15 characters; on the console one word of at most 13 is read.
boolean overwrite(char* filename, size_t filename_size);

// Tells the user that `filename` could not be written and that any earlier file of
// that name is unchanged: on the lower text line (then waits for a key, so the
// message is seen before the screen moves on), or on the console.
void report_not_written(const char* filename);
