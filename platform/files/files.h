#pragma once
// Finding files by name and writing them without losing what was there.
//
// Every function that looks a name up takes the policy it is looked up by:
//
//   name_policy::dos    names as DOS saw them, on a case-sensitive Linux file
//                       system. An existing file is found component by component
//                       without regard to case: an exact match wins, otherwise the
//                       first case variant in byte order. A backslash separates
//                       components like a slash. A new file is created under its
//                       last component exactly as given, in folders found as
//                       existing names are. fenview's names.
//   name_policy::exact  the name as given, byte for byte: a case variant of it is
//                       another file, and a backslash is a byte of the name.
//                       fenpix's names.
//
// Failures are returned (file_error: the system's error and its words), never kept
// anywhere for a later call to ask about.
#include <sys/types.h>
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "platform/process/boolean.h"

enum class name_policy { dos, exact };

// Why a call failed: the system's error (errno's value; 0 for a reason of our own)
// and what it says, in the system's words ("No space left on device") or ours ("it
// is a link to a file that does not exist").
struct file_error {
    int code = 0;
    std::string what;

    static file_error from_errno(int error);
    static file_error because(const char* text, int error = 0);
};

enum class publish_result {
    written,         // the new file is in place (or, for a check, it may be)
    already_exists,  // the name was taken, before the write or at the moment of publishing
    failed,          // see the error
};

// What a replace, a create, a check or a read came to.
struct file_outcome {
    publish_result status = publish_result::written;
    file_error error;            // when failed
    bool nothing_made = false;   // failed before anything was written (see replace_file)

    bool ok() const { return status == publish_result::written; }
    explicit operator bool() const { return ok(); }
    const char* why() const { return error.what.c_str(); }

    static file_outcome failure(file_error e, bool before_anything = false);
};

// ---- Names ------------------------------------------------------------------------------

// The path of an existing name, or an empty string when there is none. Anything
// that takes the name counts: a file that cannot be read, a folder, a link that
// points nowhere.
std::string find_existing(name_policy policy, const char* name);
// The path a new file of this name gets: for dos, folders looked up and the last
// component as given; for exact, the name itself.
std::string path_for_new(name_policy policy, const char* name);
// TRUE when the name is taken (see find_existing); whether it can be read is
// another question (open_for_reading).
bool name_taken(name_policy policy, const char* name);

// For a run that asks for many names in the same folders (fenview; off until
// asked): the dos policy then reads a folder's names once, when a name is not
// there exactly, and answers the next questions about that folder from them. A
// name found is made sure of with a stat before it is the answer; the names are
// read again when the folder's modification time moves or the program itself
// makes or renames a name anywhere, so a file it wrote is always found. A case
// variant another program makes meanwhile, in a folder whose time does not move
// (FAT keeps it to two seconds), may be missed. Off, every miss reads the folder.
void remember_folder_names(bool on);

// fenview's names: the dos policy.
inline std::string dos_find_existing(const char* name) { return find_existing(name_policy::dos, name); }
inline std::string dos_path_for_new(const char* name) { return path_for_new(name_policy::dos, name); }
inline boolean dos_name_taken(const char* name) { return as_boolean(name_taken(name_policy::dos, name)); }

// ---- Reading ----------------------------------------------------------------------------

// Opens an existing regular file for reading ("rb" or "rt"). A folder, FIFO or
// device counts as a file that cannot be opened; nullptr then (errno says why).
FILE* open_for_reading(name_policy policy, const char* name, const char* mode);
inline FILE* dos_fopen_read(const char* name, const char* mode)
{
    return open_for_reading(name_policy::dos, name, mode);
}

// Reads a whole regular file, its size taken from the open file. Refused: a name
// that holds no regular file (EISDIR for a folder, FIFO or device; ENOENT for no
// file), one larger than `most_bytes` (EFBIG; `size`, when given, says how large),
// a file that shrank while it was read (EIO); without `follow_links`, a link
// (ELOOP), whatever it points to.
file_outcome read_whole_file(name_policy policy, const char* name, uint64_t most_bytes, std::vector<uint8_t>& out,
                             uint64_t* size = nullptr, bool follow_links = true);

// ---- Writing ----------------------------------------------------------------------------

// Opens a plain file for writing ("wb" or "wt"), created or emptied in place; for
// diagnostic output only (texerr.txt). A link in its place is never followed, and
// nothing is emptied before the name is known to be a regular file.
FILE* open_diagnostic_file(name_policy policy, const char* name, const char* mode);
inline FILE* dos_fopen_write(const char* name, const char* mode)
{
    return open_diagnostic_file(name_policy::dos, name, mode);
}
// The same for a path taken as it is: the screen snapshots.
FILE* fopen_write_no_link(const char* path, const char* mode);

// How replace_file treats what it finds under the name.
struct replace_options {
    // TRUE: a link is followed, and the file it leads to is replaced in its own
    // folder (a user's file, kept where the user keeps it). FALSE: the name itself
    // is replaced, a link there included, and nothing it points to is touched
    // (the program's own outputs).
    bool follow_links = true;
    // FALSE skips the fsync: for outputs that can always be made again.
    bool sync = true;
};

// Replaces `name` (or creates it) with what `write` produces, or leaves it as it
// was. With follow_links, a link is followed: the file it points to is replaced in
// its own folder and the link stays; a link to nothing is refused. A temporary
// file is made exclusively in that folder, `write` fills it, every write, the
// flush, an fsync and the close are checked, the old file's owner, group, mode,
// ACLs and extended attributes are given to it (what the file system cannot store
// is skipped with one warning on standard error), and it is renamed over the old
// name. A name that was free is published only while still free: a file that
// appeared meanwhile (another run's, or the same name in another case on a file
// system that ignores case) is never replaced. A file the user may not write is
// refused; a file with several hard links gets a one-line warning on standard
// error first. On any failure (`write` returning FALSE included) the temporary
// file is removed and the outcome says why; `nothing_made` is TRUE when the
// failure came before anything was written (the temporary file could not be made:
// no such folder, no permission, an empty name, a target that is not a regular file).
file_outcome replace_file(name_policy policy, const char* name, const std::function<boolean(FILE*)>& write,
                          const replace_options& options = {});

// Whether replace_file would be allowed to replace or create `name`: links
// resolve, the target is a regular file the user may write (or the name is free).
// For refusing before anything is written.
file_outcome can_replace(name_policy policy, const char* name);

// Creates `name` with what `write` produces, never replacing anything, not even a
// file that appears while `write` runs (the publish is a link or a rename that
// refuses to replace). The new file gets the mode, owner and group of the file
// `like` names, when it is given and can be found. Nothing is left on failure.
file_outcome create_new_file(name_policy policy, const char* name, const std::function<boolean(FILE*)>& write,
                             const char* like = nullptr);

// Writes `bytes` bytes; TRUE when all of them went out. Writers use this (or the
// helpers of util/fileutil.h built on it) so tests can make writes fail.
boolean file_write(FILE* f, const void* data, size_t bytes);

// ---- Backups ----------------------------------------------------------------------------

// What a backup is called.
enum class backup_naming {
    // The extension of the file name (the text after the last '.' of the last
    // component) replaced by BAK, or ".BAK" added when there is none: SAMPLE.CIF
    // gives SAMPLE.BAK. The name fenview's users know; files that differ only in
    // their extension share it.
    extension_replaced,
    // ".bak" added to the whole name: SAMPLE.CIF gives SAMPLE.CIF.bak, TEXTURE.210
    // gives TEXTURE.210.bak. No two files share one.
    bak_added,
};
// The backup name of `file`; component separators as the policy has them.
std::string backup_name_of(name_policy policy, const std::string& file, backup_naming naming);

enum class backup_status {
    made,            // a copy of the file is now under the backup name
    already_exists,  // a backup was there and stays as it is (the oldest copy)
    not_a_copy,      // the name holds nothing that can be a copy of the file; see the error
    failed,          // see the error; nothing is left behind
};
struct backup_outcome {
    backup_status status = backup_status::failed;
    file_error error;
};

// Copies the file `file` names, byte for byte as it is on disk, to the new file
// `backup` (mode, owner and group of the file; its ACL too); its holes stay holes
// and the kernel copies the rest where it can (platform/files/files_copy.h). An existing backup is
// never replaced, nor one that appears at the moment it is published. A name that
// cannot hold a copy of the file is not_a_copy, with the reason: a link to
// nothing, a folder or anything else that is no regular file, an empty file when
// the file is not empty.
backup_outcome back_up_file(name_policy policy, const char* file, const char* backup);
// The same under the name `naming` gives.
backup_outcome back_up_file(name_policy policy, const char* file, backup_naming naming);
// What back_up_file would find under `backup`, for refusing before anything is
// written: made when the name is free (a copy can be made there), already_exists,
// or not_a_copy with the reason.
backup_outcome check_backup_name(name_policy policy, const char* file, const char* backup);

// Whether two files on disk hold the same bytes. Two names of one file (the same
// name, or hard links) are `one_file`: no copy of each other.
enum class byte_comparison { same, different, unreadable, one_file };
byte_comparison compare_file_bytes(name_policy policy, const char* name_a, const char* name_b);

// ---- Locking ----------------------------------------------------------------------------

// An exclusive lock (flock) on the file `name` matches, links followed, for as
// long as this lives: taken before the file is read, held until its replacement
// is in place. Another run holding it gives in_use() at once; nothing waits. A
// name that is free locks nothing, but while the lock lives replace_file publishes
// that name only if it is still free, so a file another run created meanwhile is
// not replaced.
class file_lock {
public:
    file_lock(name_policy policy, const char* name);
    ~file_lock();
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;

    // TRUE when another run holds the file; error() says so.
    bool in_use() const { return in_use_; }
    const file_error& error() const { return error_; }

private:
    int fd_ = -1;
    bool in_use_ = false;
    file_error error_;
    std::string free_name_;  // the free name held, or empty
};

// Closes a file opened for reading when it goes out of scope.
struct file_closer {
    void operator()(FILE* f) const { if (f) std::fclose(f); }
};
using FILE_unique_ptr = std::unique_ptr<FILE, file_closer>;
