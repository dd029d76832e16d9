#pragma once
// What the parts of the files layer share (files.cpp, files_replace.cpp,
// files_lock.cpp, files_cleanup.cpp, files_backup.cpp, files_copy.cpp). Not for
// use outside platform/files*.
#include <sys/types.h>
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
// (EISDIR for anything else).
int open_regular_fd(const std::string& path, int flags);

// The process's file-creation mask, read without changing it.
mode_t current_umask();

}  // namespace files_detail
