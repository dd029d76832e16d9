#pragma once
// Sparse files for tests: a length on the name, a few pieces of data, holes
// everywhere else, and what a file takes on disk.
#include <cstdint>
#include <string>
#include <vector>

struct file_piece {
    uint64_t at = 0;
    std::vector<uint8_t> bytes;
};

// Makes `path` a file of `size` bytes holding `pieces` (in order, a later one wins)
// and holes elsewhere.
void write_sparse_file(const std::string& path, uint64_t size, const std::vector<file_piece>& pieces);
// The bytes the file takes on disk (st_blocks x 512); UINT64_MAX when it cannot be looked at.
uint64_t disk_bytes(const std::string& path);
// TRUE when a file in `folder` can hold a hole: a 16 MiB file with one byte at its
// end takes far less than 16 MiB there.
bool holes_kept_in(const std::string& folder);
// The file's bytes of the sparse layout, as a reader sees them (zeros in the holes).
std::vector<uint8_t> sparse_bytes(uint64_t size, const std::vector<file_piece>& pieces);

// A texture file padded with holes: picture 1 (64 x 64) after the table, a hole,
// picture 2 (64 x 64) at 4 MiB, a hole, 12,345 bytes of data at 8 MiB + 100 in
// its trailing block (left in the file by the reader, it is so long), and holes
// to the end, `size` bytes (at least 16 MiB) on the name.
struct sparse_texture {
    uint64_t size = 0;
    std::vector<file_piece> pieces;
    // Where picture `index`'s (0-based) 4,096 pixel bytes begin.
    static uint64_t block_at(int index);
    // The bytes with picture `index`'s pixels replaced.
    std::vector<uint8_t> with_pixels(int index, const std::vector<uint8_t>& pixels) const;
};
sparse_texture make_sparse_texture(uint64_t size);

// The bytes of the file at `path`, read in one go (large files too, quickly in a
// debug build); empty when it cannot be read.
std::vector<uint8_t> read_big_file(const std::string& path);
