#pragma once
// File names as DOS saw them, on a case-sensitive Linux file system.
//
// An existing file is found component by component without regard to case: an
// exact match wins, otherwise the first case variant in byte order. A backslash
// separates components like a slash. A new file is created under its last
// component exactly as given, in folders found as existing names are.
#include <cstdio>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include "platform/boolean.h"

// The path of an existing name, or an empty string when there is none.
std::string dos_find_existing(const char* name);
// The path a new file of this name gets: folders looked up, the last component as given.
std::string dos_path_for_new(const char* name);

// Opens an existing regular file for reading ("rb" or "rt"). A folder, FIFO or
// device counts as a file that cannot be opened; nullptr then.
FILE* dos_fopen_read(const char* name, const char* mode);

// Opens a plain file for writing ("wb" or "wt"), created or emptied in place; for
// diagnostic output only (texerr.txt). Refuses anything that is not a regular file.
FILE* dos_fopen_write(const char* name, const char* mode);

// Replaces `name` (or creates it) with what `write` produces, or leaves it as it
// was: a temporary file is made exclusively in the same folder, `write` fills it,
// then every write, the flush, an fsync and the close are checked, the old file's
// mode bits are kept, and the temporary file is renamed over the matched name. On
// any failure (`write` returning FALSE included) the temporary file is removed.
// `failed_to_create`, when given, is set TRUE when the failure came before anything
// was written (the temporary file could not be made: no such folder, no permission,
// an empty name, a target that is not a regular file), FALSE otherwise.
boolean replace_file(const char* name, const std::function<boolean(FILE*)>& write,
                     boolean* failed_to_create = nullptr);

// Writes `bytes` bytes; TRUE when all of them went out. Writers use this (or the
// helpers of util/fileutil.h built on it) so tests can make writes fail.
boolean file_write(FILE* f, const void* data, size_t bytes);

// Closes a file opened for reading when it goes out of scope.
struct file_closer {
    void operator()(FILE* f) const { if (f) std::fclose(f); }
};
using FILE_unique_ptr = std::unique_ptr<FILE, file_closer>;
