#pragma once
// Every size the readers accept, in one place, with the reason beside it.
#include <cstddef>
#include <cstdint>

// The game's pictures: what its screen code takes (the full-screen forms are 320 x 200).
constexpr uint32_t max_picture_bytes = 65000;
constexpr uint16_t max_picture_width = 340;
constexpr uint16_t max_picture_height = 220;
// The picture array of the driver.
constexpr int max_pictures = 100;
// Records after the last picture read are counted up to this many (no picture's
// pixels are kept: the count costs a pass over the headers and compressed codes).
constexpr uint32_t max_counted_records = 65535;
// Trailing bytes after the last record of a picture file that are ignored.
constexpr long picture_file_slack = 10;

// The 800-byte palette and font buffers; 768 bytes of palette are used.
constexpr size_t pal_buffer_bytes = 800;
constexpr size_t pal_bytes = 768;
constexpr size_t font_buffer_bytes = 800;

// Texture files: the header table's entries and the group table.
constexpr int max_texture_entries = 100;
constexpr int texture_group_rows = 50;
constexpr int texture_group_members = 10;
// A stored width times 4 must fit the 16-bit width field.
constexpr uint16_t max_texture_stored_width = 16383;
// A picture's pixel count must fit its signed 32-bit image_size. (Every block must
// also lie inside the file, so no texture file makes the reader allocate more
// than its own size.)
constexpr uint32_t max_texture_picture_bytes = INT32_MAX;
// The loader holds a texture file's trailing block up to this length; a longer one
// stays in the file, for the writer to copy from there, so that a load holds about
// its pictures and never the length of a file.
constexpr uint32_t max_held_trailing_bytes = 1u << 20;

// The IMG/CIF writer's 16-bit size field.
constexpr uint32_t max_written_picture_bytes = 65535;
// PCX pictures: the window fields are 16 bits, so at most 65536 x 65536; the
// largest picture any of our writers can store is 65535 pixels, and nothing we
// show is larger than the screen, so a PCX picture is refused above this many pixels.
constexpr uint32_t max_pcx_pixels = 16u * 1024 * 1024;
// After loading, the header's signed 16-bit width and height hold the picture's size.
constexpr int32_t max_pcx_side = INT16_MAX;

// fenview.cfg: a line holds at most this many characters; the rest of a longer
// line is read as the next line.
constexpr size_t config_line_chars = 100;
