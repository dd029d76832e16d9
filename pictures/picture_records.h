#pragma once
// An IMG or CIF file read into memory with the one reader: its pictures, where each
// record lies in the file, and what the reader found, owned together so that the
// pictures' buffers are freed with them. No global state, no file access: safe to
// use from several threads at once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include "pictures/img_cif.h"
#include "pictures/limits.h"

class picture_file {
public:
    picture_file() = default;
    ~picture_file() { clear(); }
    picture_file(const picture_file&) = delete;
    picture_file& operator=(const picture_file&) = delete;
    picture_file(picture_file&& other) noexcept { *this = std::move(other); }
    picture_file& operator=(picture_file&& other) noexcept;

    // Destroys every picture and forgets the file.
    void clear();
    // The file as the writer works from it; `bytes` are the ones read.
    picture_file_view view(std::span<const uint8_t> bytes) const;

    img_form form = img_form::records;
    std::vector<FEN_PICTURE> pictures;   // owned: destroyed by clear()
    std::vector<picture_place> places;   // one a picture
    bool has_palette = false;
    std::array<uint8_t, pal_bytes> palette{};  // the 64768-byte form's own, VGA values
    size_t records_end = 0;   // bytes up to the end of the last record read
    bool goes_on = false;     // the file holds more than the 100 records read
    uint32_t more_records = 0;  // then how many follow (fenpic_result::more_records)
};

// Reads the file with the one reader into `out`, the buffers from `from`. Without
// options.pixels the pictures' buffers stay null. On an error `out` is left empty.
fenpic_result read_picture_file(std::span<const uint8_t> file, const fenpic_options& options, heap& from,
                                picture_file& out);
// The same over a file of `file_size` bytes fetched piece by piece.
fenpic_result read_picture_file(size_t file_size, const file_bytes_at& bytes, const fenpic_options& options,
                                heap& from, picture_file& out);

// "20 more records after picture 100 are not read" (at max_counted_records: "at
// least ..."); empty when the file was read to its end.
std::string records_not_read(const picture_file& file);

// The width x height pixels a picture shows (empty when it holds none in memory).
std::span<const uint8_t> drawn_pixels(const FEN_PICTURE& picture);

// Why a change cannot be written, or empty when it can: outside the records, too
// large for the reader to take back, a full-screen picture of another size.
std::string check_picture_change(const picture_file& file, const picture_change& change);
