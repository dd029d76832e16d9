#pragma once
// An IMG or CIF file as the records it is made of, each with the bytes it takes in
// the file, so that a rewrite can keep every record that did not change byte for
// byte (compressed ones stay compressed) and put new records only where pictures
// changed. Works on the file's bytes in memory: no global flags, no file access,
// safe to use from several threads at once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>
#include "pictures/img_cif.h"
#include "pictures/limits.h"

// The form the reader takes the file for.
using picture_file_form = img_form;

struct picture_record {
    size_t offset = 0;   // first byte of the record in the file
    size_t length = 0;   // bytes it takes, header included (may run past a cut-short file)
    int16_t x_offset = 0;
    int16_t y_offset = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    bool rle = false;
    bool cut_short = false;       // the file ended inside it; the rest read as 255
    std::vector<uint8_t> pixels;  // width x height, decoded (a short IMG record padded with 0)
};

struct picture_records {
    picture_file_form form = picture_file_form::records;
    std::vector<picture_record> records;
    bool has_palette = false;
    std::array<uint8_t, pal_bytes> palette{};  // the 64768-byte form's own, VGA values
    size_t records_end = 0;   // bytes up to the end of the last record read
    bool goes_on = false;     // the file holds more than the 100 records read
};

// Reads the records with the picture reader's cores, told what the reader is told
// (whether the file is a CIF file, the form its name and size give). An empty
// string on success, else why the file cannot be read (nothing then in `out` to
// use). With `keep_pixels` false the records are walked and their pixels left out
// (a listing needs only where the records lie and what their headers say).
std::string read_picture_records(std::span<const uint8_t> file, const fenpic_options& options,
                                 picture_records& out, bool keep_pixels = true);

// Up to `count` bytes of the file from `offset`, fewer where the file ends; the
// span need hold only until the next call.
using file_bytes_at = std::function<std::span<const uint8_t>(size_t offset, size_t count)>;

// The same over a file of `file_size` bytes that is fetched piece by piece: the
// record headers, and of the pixels only what is needed (without `keep_pixels`,
// nothing of an uncompressed record, the codes of a compressed one to find its end).
std::string read_picture_records(size_t file_size, const file_bytes_at& bytes, const fenpic_options& options,
                                 picture_records& out, bool keep_pixels = true);

// A new picture for a record, or one added after the last.
struct picture_change {
    int index = 0;  // 0-based record; records.size() appends
    int16_t x_offset = 0;
    int16_t y_offset = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    std::span<const uint8_t> pixels;  // width x height
};

// Why a change cannot be written, or empty when it can: outside the records, too
// large for the reader to take back, a full-screen picture of another size.
std::string check_picture_change(const picture_records& file, const picture_change& change);

// The file's bytes with the changes made (each checked with check_picture_change):
// every record not named keeps its bytes as read, a changed record becomes an
// uncompressed general-form record with an unused word of 0, an added one goes
// after the last record; bytes after the last record stay where they follow it.
// A full-screen file keeps its form and its palette.
std::vector<uint8_t> rewrite_picture_file(std::span<const uint8_t> file, const picture_records& records,
                                          std::span<const picture_change> changes);
