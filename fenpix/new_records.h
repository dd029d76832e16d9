#pragma once
// What pack and edit share: pictures taken in and made into records, the new
// file's bytes read back before they go anywhere, and the one way the new file is
// written (lock, the file checked again under it, backup, atomic replace).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include "fenpix/game_files.h"
#include "fenpix/incoming.h"
#include "pictures/fenpic_record.h"

// "auto", "always" or "never" of --compress.
record_compression compression_named(const std::string& name);

// A picture taken in for a new record of `kind`: matched to `game` as import
// matches one, refused (from its header alone) when the reader's limits would
// refuse it. An empty string, or why not.
std::string take_picture(const std::filesystem::path& picture, const vga_bytes& game, dither_kind dither,
                         std::optional<int> transparent, incoming_picture& out);

// Whether a record made by encode_fenpic_record holds run-length codes: its size
// field is not its pixels' count.
bool record_is_compressed(std::span<const uint8_t> record, uint16_t width, uint16_t height);

// What a record made anew holds, said after the picture's name: "32 x 48 at
// 16,24, compressed (1210 of 1536 bytes), drawn in the game palette: every index
// kept", or "..., 3 colours without an exact match, mean difference ..."
std::string record_words(const incoming_picture& picture, int16_t x_offset, int16_t y_offset,
                         std::span<const uint8_t> record);

// A picture the new file should hold at a place: its pixels and offsets, and for
// a record kept whether it was stored compressed.
struct expected_picture {
    std::span<const uint8_t> pixels;
    int16_t x_offset = 0;
    int16_t y_offset = 0;
};

// Why `bytes`, as the file `path` of `kind`, would not be read as the pictures
// `expected` in that order (the first 100 of them), or an empty string. Records
// after them are refused unless `more_after` (an edited file's records past the
// reader's 100 follow the edited ones). The size of a headerless
// full-screen IMG is refused too: the game would take the file for one.
std::string check_reads_back(const std::filesystem::path& path, file_kind kind, const std::vector<uint8_t>& bytes,
                             std::span<const expected_picture> expected, bool more_after, heap& from);

// A new file to write and what its name held when it was planned.
struct planned_write {
    std::filesystem::path path;
    std::vector<uint8_t> bytes;    // the new file
    bool existed = false;          // the name held a file, whose bytes were
    std::vector<uint8_t> was;      // (when `same_as_planned`) these
    bool same_as_planned = false;  // under the lock the file must still be `was` (or still absent)
    bool no_backup = false;
    std::function<void()> before_locking;  // for tests (pack_options::before_locking)
};

// The refusals of a planned write before the lock: the file may not be replaced,
// its backup name holds no copy of it.
std::vector<std::string> check_write(const planned_write& write);

// Locks the file, checks it under the lock, makes the backup (and says so), puts
// the new bytes in place. An empty string, or the refusal or failure (the file is
// then as it was).
std::string write_planned(const planned_write& write);
