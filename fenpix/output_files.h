#pragma once
// What export and import share: output names, plain writes, the manifest on disk,
// the progress line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>
#include "fenpix/manifest.h"

// The whole source file name, the picture number and the format: TEXTURE.210-03.png.
// No two pictures of two files can meet under one name, the extension being kept.
std::string output_name(const std::string& source_name, int number, const std::string& format);

// Writes an output file (an export's own, not a user's game file) through the
// atomic replace: a link in its place is replaced by the file, never written
// through. An empty string, or why it failed (nothing changed then).
// Without an fsync unless `sync`.
std::string write_output_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                              bool sync = false);

// The largest fenpix.json read: the manifest export writes for 100,000 files of
// 16 pictures each in folders 60 characters deep fits with room to spare (about
// 2,100 bytes for a file of one picture, most of it the palette, and 225 for each
// picture more: 550 MB); reading one costs about twice its size in memory.
constexpr uint64_t most_manifest_bytes = 768u * 1024 * 1024;

// fenpix.json in `folder`: missing gives an empty list and no error. Read as
// anyone's file: a link, a FIFO, a device and a file past most_manifest_bytes are
// refused, and so is anything manifest_from_text refuses.
std::string load_manifest(const std::filesystem::path& folder, std::vector<manifest_file>& out);
// `sync`: on the disk before it returns, as a game file it describes is.
std::string save_manifest(const std::filesystem::path& folder, const std::vector<manifest_file>& files,
                          bool sync = false);

// "export: 12/200 files" on standard error, redrawn in place, only when it is a
// terminal and there are more than a few files.
class progress_line {
public:
    progress_line(const char* what, size_t total, bool wanted = true);
    void step(size_t done);
    void finish();

private:
    const char* what_;
    size_t total_;
    bool shown_;
    std::mutex lock_;
};
