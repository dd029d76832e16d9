#pragma once
// The IMG/CIF picture file: its one reader and its one writer, over bytes. No file
// names are opened here: the front ends fetch the bytes and write the results.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>
#include "pictures/fen_picture.h"
#include "pictures/byte_reader.h"
#include "pictures/fenpic_record.h"
#include "platform/process/heap.h"

// The two headerless full-screen IMG forms, known by their size alone, and the
// block a compressed CIF record holds before its codes.
constexpr long img_full_screen_bytes = 64000;
constexpr long img_full_screen_with_palette_bytes = 64768;
constexpr size_t cif_skipped_block_bytes = 64;
constexpr size_t fenpic_record_header_bytes = 12;
constexpr uint16_t img_full_screen_width = 320;
constexpr uint16_t img_full_screen_height = 200;

// The form the reader takes a picture file for: a name holding ".IMG" of one of
// the full-screen sizes is full-screen, whatever its bytes; anything else is records.
enum class img_form { records, full_screen, full_screen_with_palette };
img_form img_form_of(const char* filename, long file_size);

// Whether a width x height picture can go into a file of `form` and be read back
// by the reader, and if not why: the reader's limits (pictures/limits.h) for records,
// 320 x 200 for the full-screen forms.
enum class picture_fit { fits, too_wide, too_high, too_many_pixels, not_full_screen };
picture_fit img_cif_fit(uint32_t width, uint32_t height, img_form form);
// The reason, naming the limit ("a picture of an IMG or CIF file is at most 340
// pixels wide"); empty for fits.
std::string picture_fit_reason(picture_fit fit);

// What the reader is told about the file besides its bytes.
struct fenpic_options {
    bool cif = false;                  // compressed records can occur (the name holds ".CIF")
    img_form form = img_form::records;  // img_form_of the file's name and size
    // Without pixels the records are only walked: every picture's buffer stays
    // null (a listing needs only where the records lie and what their headers say).
    bool pixels = true;
};

enum class fenpic_error {
    none,
    cut_short,  // a record header ends with the file
    too_large,  // a picture above max_picture_bytes, max_picture_width or max_picture_height
    no_memory,  // a picture's buffer cannot be had
};

struct fenpic_result {
    fenpic_error error = fenpic_error::none;
    int16_t count = 0;          // pictures completed, pic[0] to pic[count - 1]
    bool palette_read = false;  // the 64768-byte form filled `pal`
    // The reading stopped at max_pictures while more than the ignored trailing
    // bytes were left: the file cannot be rewritten from the pictures read.
    bool more_left = false;
    // Then: how many records follow the last one read (at most max_counted_records;
    // a cut-short header is none, a record the reader would refuse is the last counted).
    uint32_t more_records = 0;
    uint64_t file_bytes = 0;   // the length of the file read
    size_t records_end = 0;    // bytes up to the end of the last record completed
    // On an error: the picture's form, its size, and the bytes its buffer was to take.
    img_form form = img_form::records;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t image_size = 0;
};

// Why the file cannot be read, naming the picture ("picture 3: too large (400 x
// 10)"); empty when it was read.
std::string message(const fenpic_result& result);

// Where a record lies in its file.
struct picture_place {
    size_t offset = 0;        // its first byte
    size_t length = 0;        // bytes it takes, header included (may run past a cut-short file)
    bool cut_short = false;   // the file ended inside it; the rest read as 255
};

// One general-form record header.
struct fenpic_record {
    int16_t x_offset = 0;
    int16_t y_offset = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t image_size = 0;  // pixel bytes the picture holds
    bool rle = false;         // run-length codes after a skipped 64-byte block
};

// The record cores: the header from the next 12 bytes of `in` (cut_short or
// too_large, or none), then the pixels into `out` (image_size bytes), leaving `in`
// after the record's last byte.
fenpic_error decode_fenpic_record_header(byte_reader& in, bool cif, fenpic_record& record);
void decode_fenpic_record_pixels(byte_reader& in, const fenpic_record& record, std::span<uint8_t> out);
// Or passes over the pixels, leaving `in` where decode_fenpic_record_pixels would.
void skip_fenpic_record_pixels(byte_reader& in, const fenpic_record& record);

// Where the reader takes a file's bytes from, front to back.
class picture_input {
public:
    virtual ~picture_input() = default;
    // A reader whose next byte is the file's byte at `offset` (never before the
    // last one asked for), holding at least `most` bytes from there where the file
    // has them; it may go on past them.
    virtual byte_reader& from(uint64_t offset, size_t most) = 0;
    // The file position of the next byte of the reader last handed out.
    virtual uint64_t position() const = 0;
    // Frees what the input holds so that a picture can have the room; false when
    // there was nothing to free.
    virtual bool make_room() { return false; }
};

// Up to `count` bytes of the file from `offset`, fewer where the file ends; the
// span need hold only until the next call.
using file_bytes_at = std::function<std::span<const uint8_t>(size_t offset, size_t count)>;

// The one reader. Reads every picture of an IMG or CIF file of `file_bytes` bytes
// into pic[0], pic[1], ... (at most max_pictures, all freshly initialised), and
// where each record lies into places[0], ... (when not null), up to the first
// error. The 64768-byte form fills `pal` (when not null). Buffers come from `from`,
// one a picture, at least image_size + 1 bytes and never fewer than width x height
// + 1 (an IMG record may claim fewer bytes than it shows: the rest stays 0). A
// record being read when an error comes owns nothing.
fenpic_result decode_fenpic(picture_input& input, uint64_t file_bytes, const fenpic_options& options, heap& from,
                            FEN_PICTURE* pic, uint8_t* pal, picture_place* places = nullptr);
// The same over the file's bytes in memory.
fenpic_result decode_fenpic(std::span<const uint8_t> file, const fenpic_options& options, heap& from,
                            FEN_PICTURE* pic, uint8_t* pal, picture_place* places = nullptr);
// The same over a file fetched piece by piece: the record headers, and of the
// pixels only what is needed (without pixels, nothing of an uncompressed record,
// the codes of a compressed one to find its end).
fenpic_result decode_fenpic(size_t file_size, const file_bytes_at& bytes, const fenpic_options& options,
                            heap& from, FEN_PICTURE* pic, uint8_t* pal, picture_place* places = nullptr);

// A new picture for a record, or one added after the last.
struct picture_change {
    int index = 0;  // 0-based record; the number of pictures appends
    int16_t x_offset = 0;
    int16_t y_offset = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    std::span<const uint8_t> pixels;  // width x height
    // Only the offsets change: with keep_unchanged the record keeps its bytes as
    // read (a compressed one stays compressed) but for its two offset words.
    bool offsets_only = false;
    // With keep_unchanged, in a CIF file: how the new record stores its pixels.
    // None: in the form of the record it replaces (a compressed one stays
    // compressed, with its 64-byte block; a raw one stays raw), and a record
    // added after the last compressed when that makes it smaller.
    // rebuild_every_record writes every record raw, whatever this says.
    std::optional<record_compression> compression = std::nullopt;
};

// A picture file as the writer works from it: its form and the pictures in memory,
// and for keep_unchanged the bytes read and where each record lies in them.
struct picture_file_view {
    img_form form = img_form::records;
    std::span<const FEN_PICTURE> pictures;
    std::span<const uint8_t> file;          // keep_unchanged: the bytes the pictures were read from
    std::span<const picture_place> places;  // keep_unchanged: one a picture
    size_t records_end = 0;                 // keep_unchanged: the bytes after it follow the last record
    const uint8_t* palette = nullptr;       // rebuild_every_record: the 64768-byte form's 768 bytes
    bool cif = false;                       // keep_unchanged: a CIF file, whose changes may be compressed
};

// How the writer makes the records no change names.
enum class record_form {
    // Each keeps its bytes as read (compressed ones stay compressed, the unused
    // word as it was), and the bytes after the last record stay after it.
    keep_unchanged,
    // Each is made anew from its picture in memory: uncompressed, without the
    // 64-byte block, the unused word 0, the size the low 16 bits of image_size with
    // exactly that many pixels. Nothing comes from the old file.
    rebuild_every_record,
};

enum class picture_write_error {
    none,
    pixels_missing,   // a picture to write has no pixels in memory, or a change fewer than width x height
    too_large,        // a change of more pixels than the 16-bit size field describes
    not_full_screen,  // a full-screen file takes only a 320 x 200 picture
    no_such_picture,  // a change outside the pictures and the one after the last
};
const char* describe(picture_write_error error);

struct picture_write_result {
    picture_write_error error = picture_write_error::none;
    std::vector<uint8_t> bytes;  // the new file, when no error
};

// The one writer: the file with the changes made, every record a change names
// becoming a general-form record with an unused word of 0 (one named after the
// last is added there), uncompressed but where a change's `compression` says
// otherwise, but for an offsets-only change; every other record in `form`. A
// full-screen file keeps its form: its 64000 pixels, then for the longer form its
// palette (kept from the file, or given).
picture_write_result write_picture_file(const picture_file_view& file, std::span<const picture_change> changes,
                                        record_form form);
