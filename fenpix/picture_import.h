#pragma once
// One picture into one game file, as fenpix import PICTURE FILE does it, with its
// outcome and its messages handed back instead of printed: for import and the
// studio alike.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include "fenpix/incoming.h"
#include "pictures/fenpic_record.h"

struct picture_import {
    std::filesystem::path target;  // the game file
    std::optional<int> at;         // 1-based; none: the only picture
    bool append = false;
    dither_kind dither = dither_kind::none;
    std::optional<int> transparent;
    bool no_backup = false;
    bool resize = false;
    std::optional<record_compression> compress;  // see import_options
    std::optional<std::filesystem::path> palette;
    std::string picture_name;  // the picture file, as messages name it
    // Its bytes; when not given they are read from picture_name.
    std::optional<std::span<const uint8_t>> picture_bytes;
    bool dry_run = false;  // read, matched and checked; nothing locked or written
    // Asked with the game file's bytes as read, before anything else is checked:
    // false ends the import as stale, with nothing written.
    std::function<bool(std::span<const uint8_t> bytes)> expected;
    std::function<void()> before_locking;  // see import_options
};

enum class import_end {
    written,    // the file holds the picture now
    unchanged,  // it held it already: nothing written
    checked,    // a dry run that would write
    refused,    // a refusal: nothing written
    usage,      // the request itself is wrong (no --at for a file of several pictures)
    stale,      // `expected` said no, or the file changed before it was locked
};

struct import_said {
    bool error = false;  // said on standard error after "fenpix: "; else a line of standard output
    std::string text;
};

struct picture_import_outcome {
    import_end end = import_end::refused;
    std::vector<import_said> said;  // in the order said
    incoming_picture picture;       // the picture as matched, once read
    int index = 0;                  // 0-based, where it goes
    int16_t x_offset = 0, y_offset = 0;
    std::vector<uint8_t> new_bytes;  // the file's bytes as written (or as a dry run would write them)
    std::optional<std::filesystem::path> backup;  // the backup made, or found and kept
    bool backup_made = false;

    // The first error said, or empty.
    std::string first_error() const;
};

picture_import_outcome import_picture(const picture_import& request, heap& pictures_heap);
