#pragma once
// A palette file is 256 entries of red, green and blue, one byte each (0 to 63
// as the colour registers take them, though any value is stored as read):
//
//   offset  size  field
//        0     8  header, only in a file of exactly 776 bytes: skipped
//    0 (8)   768  the palette, from 8 in a 776-byte file; anything after it is ignored
//
// One reader for both programs: it fills what the file holds and says when that
// is less than a palette. What a short file means is the caller's: fenview uses
// it with a warning (its colours past the end are not the game's), fenpix refuses it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// One byte more than the form with a header: a reader that reads at most this
// many bytes of a file can still tell the 776-byte form from a longer file.
constexpr size_t palette_file_bytes_needed = 777;

enum class palette_file_fault {
    none,
    short_file,  // fewer bytes than a palette: only `filled` bytes were set
};

struct palette_file_result {
    palette_file_fault fault = palette_file_fault::none;
    size_t file_bytes = 0;        // the bytes given
    size_t filled = 0;            // palette bytes set, from the first
    bool header_skipped = false;  // the 776-byte form
};

// Fills `pal` from a palette file's bytes (at least palette_file_bytes_needed of
// them when the file has that many): 768 bytes, or 776 with the header skipped.
// A shorter file fills what it holds and leaves the rest of `pal` alone.
palette_file_result decode_fenpal(std::span<const uint8_t> file, std::span<uint8_t, 768> pal);

// What is wrong with the file, in words that follow its name ("holds 500 bytes,
// not 768"); empty when nothing is.
std::string palette_file_message(const palette_file_result& result);
