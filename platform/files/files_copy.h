#pragma once
// Copying the bytes of one open file into a file being written, the source's
// holes left as holes and the rest copied by the kernel (copy_file_range) where
// the file system allows, else read and written piece by piece. For the writers
// that replace_file and create_new_file call: the new file stays as sparse as the
// old one, and unchanged bytes never pass through the program.
//
// The source's holes are found with SEEK_DATA and SEEK_HOLE; a file system that
// knows none gives one range of data. The kernel's copy is given up, for the rest
// of a call, on any error or a copy that stops short; the piece-by-piece loop then
// says whether the source ended or which side failed. A test's write seam
// (file_ops::write of files_testing.h) stands for every write of the new file, so
// while one is installed nothing is copied by the kernel.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include "platform/files/files.h"
#include "platform/process/boolean.h"

// What a copy came to.
struct range_copy {
    uint64_t copied = 0;  // bytes of the source now in the new file, holes included
    bool ok = true;       // false: a read of the source or a write failed; see error
    file_error error;
};

// Copies `length` bytes of the open file `from` starting at `at` into `to` at its
// position, and leaves `to` positioned after them; `to` holds nothing yet from
// there on (a file written from its start to its end). Fewer bytes are copied
// only when the source ends sooner. `from` is read at positions; its offset moves.
// The bytes the kernel does not copy are read through `piece` when it is given,
// else through a piece of the program's heap taken first (64 KiB at most), so a
// copy short of memory fails alike on every file system.
range_copy copy_file_part(int from, uint64_t at, uint64_t length, FILE* to, std::span<uint8_t> piece = {});

// The whole of `from` as it is while it is read, up to where it ends then.
range_copy copy_whole_file(int from, FILE* to);

// Writes `bytes` bytes like file_write, but every whole block of zeros (4,096
// bytes, aligned in the file) is left as a hole; the file still ends after the
// last byte. For bytes in memory whose source held holes.
boolean file_write_sparse(FILE* f, const void* data, size_t bytes);
