#pragma once
// What the parts of the files layer share (files.cpp, files_replace.cpp,
// files_lock.cpp, files_cleanup.cpp). Not for use outside platform/files*.
#include <string>
#include "platform/process/ending_signals.h"
#include "platform/files/files.h"
#include "platform/files/files_testing.h"

namespace files_detail {

// The seam installed by set_file_ops, or nullptr.
const file_ops* ops();

// Records why a write failed: the system's words for `error`, or a text of our own.
void fail_with(int error);
void fail_with_text(const char* text);
void clear_failure();

// Ignores SIGXFSZ (a size limit becomes EFBIG) and puts the handlers in place
// that remove a held temporary file when the run is ended by a signal.
void prepare_for_writes();
// The temporary file being written, removed by every way out that can run code
// until let_go_temporary(). Call hold_temporary with the ending signals blocked
// (block_ending_signals) around the call that creates the file.
void hold_temporary(const char* path);
void let_go_temporary();

// Blocks the ending signals while it lives.
using ending_signals_blocked = ::ending_signals_blocked;

// A free name that a file_lock of this run holds: publish it only if still free.
void hold_free_name(const std::string& path);
void let_go_free_name(const std::string& path);
bool is_held_free_name(const std::string& path);

// The regular file a name leads to, links followed (relative links from their own
// folder). Empty, with the reason recorded, when a link points nowhere or loops.
// `followed` is set when a link was followed.
std::string resolve_links(const std::string& path, bool* followed = nullptr);

}  // namespace files_detail
