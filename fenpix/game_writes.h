#pragma once
// Writing a game file back: the backup first, then the new bytes through the
// atomic replace, so the file is always either the old one or the new one. Names
// are taken exactly as given: a case variant is another file.
//
// The backup of a file is the whole file name with ".bak" added (TEXTURE.210 gives
// TEXTURE.210.bak, SAMPLE.CIF gives SAMPLE.CIF.bak): no two files share one. An
// existing backup is never overwritten; it stays as the oldest copy. A backup name
// that cannot hold a copy of the file (a link to nothing, a folder, an empty file
// when the file is not empty) is no backup: the file is then not written.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

std::filesystem::path backup_path(const std::filesystem::path& file);

enum class backup_result { made, already_there, failed };

// Makes the backup of `file`, a copy of it as it is on disk, unless one exists.
// `why` says what went wrong on failed.
backup_result make_backup(const std::filesystem::path& file, std::string& why);

// The same for a backup made by a batch of writes (platform/files/files_batch.h):
// its outcome as make_backup says it.
struct backup_outcome;
backup_result backup_result_of(const std::filesystem::path& file, const backup_outcome& made, std::string& why);

// For refusing before anything is written: why the backup name of `file` holds
// no copy of it (a link to nothing, a folder, an empty file), or an empty string.
std::string check_backup(const std::filesystem::path& file);
// Why `file` may not be replaced (read-only, its folder not writable, no regular
// file), or an empty string.
std::string check_replace(const std::filesystem::path& file);

// Replaces (or creates) `file` with `bytes`. An empty string, or why it failed (the
// file is then as it was).
std::string publish(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
// What publish says of a replacement that failed.
struct file_outcome;
std::string publish_failure(const std::filesystem::path& file, const file_outcome& failed);
