#pragma once
// What the parts of the files layer share (files.cpp, files_replace.cpp,
// files_lock.cpp, files_cleanup.cpp, files_backup.cpp, files_copy.cpp,
// files_batch.cpp). Not for use outside platform/files*.
#include <sys/stat.h>
#include <sys/types.h>
#include <functional>
#include <string>
#include <vector>
#include "platform/process/ending_signals.h"
#include "platform/files/files.h"
#include "platform/files/files_testing.h"

namespace files_detail {

// The seam installed by set_file_ops, or nullptr.
const file_ops* ops();

// Ignores SIGXFSZ (a size limit becomes EFBIG) and puts the handlers in place
// that remove a held temporary file when the run is ended by a signal.
void prepare_for_writes();
// A temporary file being written, removed by every way out that can run code
// until let_go_temporary() with the slot hold_temporary gave (-1: none free, the
// file is then removed by the writer's own ways out only). Several threads may
// each hold one. Call hold_temporary with the ending signals blocked
// (ending_signals_blocked) around the call that creates the file.
int hold_temporary(const char* path);
void let_go_temporary(int slot);

// The temporary files (".fenview-" and six letters or digits) a run ended by
// SIGKILL left in `folder` (empty: the working folder): each regular file of such
// a name written before this run began and locked by no process is removed. A
// writer holds the lock (flock) on its temporary file from its creation until it
// is published or removed. Looked at once a run for each folder.
void remove_stale_temporaries(const std::string& folder);

// Blocks the ending signals while it lives.
using ending_signals_blocked = ::ending_signals_blocked;

// A free name that a file_lock of this run holds: publish it only if still free.
void hold_free_name(const std::string& path);
void let_go_free_name(const std::string& path);
bool is_held_free_name(const std::string& path);

// The regular file a name leads to, links followed (relative links from their own
// folder). Empty, with `error` set, when a link points nowhere or loops.
// `followed` is set when a link was followed.
std::string resolve_links(const std::string& path, file_error& error, bool* followed = nullptr);

// The program has made, renamed or removed a name: what remember_folder_names
// keeps of every folder is read again when next asked.
void forget_folder_names();
// The names of the folder's entries (empty: the working folder) that `keep`
// keeps; none when it cannot be read. From what remember_folder_names keeps
// when it is on and the folder is unchanged, else read from the folder.
std::vector<std::string> names_in_folder(const std::string& folder, bool (*keep)(const char* name));

// Opens with O_NONBLOCK so a FIFO never blocks, then keeps only regular files
// (EISDIR for anything else); `opened`, when given, gets the open file's status.
int open_regular_fd(const std::string& path, int flags, struct stat* opened = nullptr);

// The process's file-creation mask, read without changing it, once a run (the
// programs never set it).
mode_t current_umask();

// A new file written beside its target and not yet in place (files_batch.cpp):
// made by stage_replace or stage_create_new, put in place by publish_staged,
// removed by discard_staged (or when it goes). Until then its temporary file is
// held (hold_temporary) and locked, as replace_file's is while it writes.
struct staged_file {
    std::string name;    // as the program gave it, for the warnings
    std::string temp;    // the temporary file; empty once published or removed
    std::string target;  // links resolved
    std::string folder;  // the target's, with its last '/' (empty: the working folder)
    bool keep_existing = false;  // a free name: published only while still free
    int slot = -1;               // of hold_temporary
    int lock_fd = -1;            // a locked descriptor of the temporary file
    std::string skipped_items;   // what the file system could not keep, said once published
    int skipped_error = 0;

    staged_file() = default;
    ~staged_file();
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;
};
// replace_file's checks and writing (links followed, the old file's owner, mode,
// ACLs and attributes kept), then create_new_file's, without the fsync and the publish.
file_outcome stage_replace(name_policy policy, const char* name, const std::function<boolean(FILE*)>& write,
                           staged_file& out);
file_outcome stage_create_new(name_policy policy, const char* name, const std::function<boolean(FILE*)>& write,
                              const char* like, staged_file& out);
// fsync of the staged file's bytes (the seam's sync); 0 or -1 with errno.
int sync_staged(const staged_file& s);
// Puts the staged file under its target (without replacing anything for a free
// name: already_exists then); on failure it is removed. The folder is not synced.
file_outcome publish_staged(staged_file& s);
void discard_staged(staged_file& s);
// fsync of a folder, best effort.
void sync_folder(const std::string& folder);
// The one warning of what the file system could not keep, if any.
void warn_skipped(const staged_file& s);

// The copy of an open file into the backup being written; FALSE when a read or a
// write failed.
boolean copy_for_backup(FILE* from, FILE* to);
// What a taken backup name holds: already_exists when it can be a copy of
// `file`, else not_a_copy with the reason.
backup_outcome backup_name_taken(name_policy policy, const char* file, const char* backup);

}  // namespace files_detail
