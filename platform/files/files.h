#pragma once
// File names as DOS saw them, on a case-sensitive Linux file system, and the
// ways a file is written without losing what was there.
//
// An existing file is found component by component without regard to case: an
// exact match wins, otherwise the first case variant in byte order. A backslash
// separates components like a slash. A new file is created under its last
// component exactly as given, in folders found as existing names are.
#include <sys/types.h>
#include <cstdio>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include "platform/process/boolean.h"

// ---- Names ------------------------------------------------------------------------------

// The path of an existing name, or an empty string when there is none. Anything
// that takes the name counts: a file that cannot be read, a folder, a link that
// points nowhere.
std::string dos_find_existing(const char* name);
// The path a new file of this name gets: folders looked up, the last component as given.
std::string dos_path_for_new(const char* name);
// TRUE when the name is taken (see dos_find_existing); whether it can be read is
// another question (dos_fopen_read).
boolean dos_name_taken(const char* name);

// ---- Reading ----------------------------------------------------------------------------

// Opens an existing regular file for reading ("rb" or "rt"). A folder, FIFO or
// device counts as a file that cannot be opened; nullptr then.
FILE* dos_fopen_read(const char* name, const char* mode);

// ---- Writing ----------------------------------------------------------------------------

// Opens a plain file for writing ("wb" or "wt"), created or emptied in place; for
// diagnostic output only (texerr.txt). A link in its place is never followed, and
// nothing is emptied before the name is known to be a regular file.
FILE* dos_fopen_write(const char* name, const char* mode);
// The same for a path taken as it is (no DOS lookup): the screen snapshots.
FILE* fopen_write_no_link(const char* path, const char* mode);

// Replaces `name` (or creates it) with what `write` produces, or leaves it as it
// was. A link is followed: the file it points to is replaced in its own folder and
// the link stays; a link to nothing is refused. A temporary file is made
// exclusively in that folder, `write` fills it, every write, the flush, an fsync
// and the close are checked, the old file's owner, group, mode, ACLs and extended
// attributes are given to it (what the file system cannot store is skipped with
// one warning on standard error), and it is renamed over the old name. A file
// the user may not write is refused; a file with several hard links gets a
// one-line warning on standard error first. On any failure (`write` returning
// FALSE included) the temporary file is removed and write_failure_reason() says
// why. `failed_to_create`, when given, is set TRUE when the failure came before
// anything was written (the temporary file could not be made: no such folder, no
// permission, an empty name, a target that is not a regular file), FALSE otherwise.
boolean replace_file(const char* name, const std::function<boolean(FILE*)>& write,
                     boolean* failed_to_create = nullptr);

// TRUE when replace_file would be allowed to replace or create `name`: links
// resolve, the target is a regular file the user may write (or the name is free).
// FALSE sets write_failure_reason(). For refusing before anything is written.
boolean dos_can_replace(const char* name);

enum class publish_result {
    written,         // the new file is in place
    already_exists,  // the name was taken, before the write or at the moment of publishing
    failed,          // see write_failure_reason()
};

// Creates `name` with what `write` produces, never replacing anything, not even a
// file that appears while `write` runs (the publish is a link or a rename that
// refuses to replace). The new file gets the mode, owner and group of the file
// `like` names, when it is given and can be found. Nothing is left on failure.
publish_result create_new_file(const char* name, const std::function<boolean(FILE*)>& write,
                               const char* like = nullptr);

// Why the last replace_file, create_new_file, dos_can_replace or file_lock failed,
// in the system's words ("No space left on device", "Permission denied"); an empty
// string when nothing has failed.
const char* write_failure_reason();
// Records `error` as the reason, for a writer that fails before the files layer
// is reached (the source of a copy cannot be read, no memory for the copy); 0
// forgets any earlier reason.
void record_write_failure(int error);

// Writes `bytes` bytes; TRUE when all of them went out. Writers use this (or the
// helpers of util/fileutil.h built on it) so tests can make writes fail.
boolean file_write(FILE* f, const void* data, size_t bytes);

// ---- Locking ----------------------------------------------------------------------------

// An exclusive lock (flock) on the file `name` matches, links followed, for as
// long as this lives: taken before the file is read, held until its replacement
// is in place. Another run holding it gives in_use() at once; nothing waits. A
// name that is free locks nothing, but then replace_file publishes that name only
// if it is still free, so a file another run created meanwhile is not replaced.
class file_lock {
public:
    explicit file_lock(const char* name);
    ~file_lock();
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;

    // TRUE when another run holds the file (write_failure_reason() says so too).
    bool in_use() const { return in_use_; }

private:
    int fd_ = -1;
    bool in_use_ = false;
    bool holds_free_name_ = false;
    std::string free_name_;
};

// Closes a file opened for reading when it goes out of scope.
struct file_closer {
    void operator()(FILE* f) const { if (f) std::fclose(f); }
};
using FILE_unique_ptr = std::unique_ptr<FILE, file_closer>;
