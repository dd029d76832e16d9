#pragma once
#include <cstddef>
#include "driver/run.h"
#include "platform/files/files.h"

// Writes the PCX picture into the picture or texture file: preview, position
// question, backup, size checks, write and report.
void conversion_flow(run_state& state);

// The pieces of the flow that stand on their own.

// Copies the file as it is on disk to `backup_name`, through the atomic replace.
// Never replaces anything: FALSE when `backup_name` already exists in any form,
// when the source cannot be read, or when any write fails (nothing is left behind).
boolean copy_file_bytes(const char* source_name, const char* backup_name);
// The same copy, telling a backup name that was taken (before the copy, or by another
// run at the moment it was published) from a failure (`why`, when given, says why).
publish_result backup_copy(const char* source_name, const char* backup_name, file_error* why = nullptr);

// Whether two files on disk hold the same bytes: an existing backup that is a
// byte copy of the file about to be replaced is a backup of it. Two names of one
// file (the same name, or hard links) are `one_file`: no copy of each other.
byte_comparison compare_file_bytes(const char* name_a, const char* name_b);

// The backup name of `bak_file`: the extension of its file name (the text after the
// last '.' that follows the last '/' or '\') replaced by BAK, or ".BAK" appended when
// the file name has none. FALSE when the name would not fit `out`.
boolean backup_name(char* out, size_t out_size, const char* bak_file);

