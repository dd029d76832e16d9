// The backup of a target file before the conversion rewrites it: a byte-for-byte
// copy of the file as it is on disk, so compressed pictures, a full-screen palette,
// trailing bytes and texture gaps all come back exactly.
#include <cstdio>
#include "driver/convert.h"
#include "driver/file_names.h"
#include "platform/files.h"
#include "platform/heap.h"

namespace {
constexpr size_t copy_chunk_bytes = 64 * 1024;
}

boolean backup_name(char* out, size_t out_size, const char* bak_file)
{
    return replace_extension(out, out_size, bak_file, "BAK");
}

boolean copy_file_bytes(const char* source_name, const char* backup_name)
{
    // A backup already there, readable or not, is never replaced.
    if (!dos_find_existing(backup_name).empty())
        return FALSE;
    FILE_unique_ptr source(dos_fopen_read(source_name, "rb"));
    if (!source)
        return FALSE;
    heap_block chunk(copy_chunk_bytes);
    if (!chunk)
        return FALSE;

    return replace_file(backup_name, [&](FILE* f) {
        for (;;) {
            const size_t got = std::fread(chunk.data(), 1, copy_chunk_bytes, source.get());
            if (got > 0 && !file_write(f, chunk.data(), got))
                return FALSE;
            if (got < copy_chunk_bytes)
                return as_boolean(!std::ferror(source.get()));
        }
    });
}
