// The backup of a target file before the conversion rewrites it: a byte-for-byte
// copy of the file as it is on disk, so compressed pictures, a full-screen palette,
// trailing bytes and texture gaps all come back exactly.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include "driver/convert.h"
#include "driver/file_names.h"
#include "platform/files/files.h"
#include "platform/process/heap.h"
#include "util/file_copy.h"

namespace {
constexpr size_t copy_chunk_bytes = 64 * 1024;
}

boolean backup_name(char* out, size_t out_size, const char* bak_file)
{
    return replace_extension(out, out_size, bak_file, "BAK");
}

publish_result backup_copy(const char* source_name, const char* backup_name)
{
    // A backup already there, readable or not, is never replaced.
    return copy_to_new_file(source_name, backup_name);
}

boolean copy_file_bytes(const char* source_name, const char* backup_name)
{
    return as_boolean(backup_copy(source_name, backup_name) == publish_result::written);
}

byte_comparison compare_file_bytes(const char* name_a, const char* name_b)
{
    FILE_unique_ptr a(dos_fopen_read(name_a, "rb"));
    FILE_unique_ptr b(dos_fopen_read(name_b, "rb"));
    if (!a || !b)
        return byte_comparison::unreadable;
    struct stat stat_a {}, stat_b {};
    if (fstat(fileno(a.get()), &stat_a) != 0 || fstat(fileno(b.get()), &stat_b) != 0)
        return byte_comparison::unreadable;
    if (stat_a.st_dev == stat_b.st_dev && stat_a.st_ino == stat_b.st_ino)
        return byte_comparison::one_file;
    heap_block chunk_a(copy_chunk_bytes);
    heap_block chunk_b(copy_chunk_bytes);
    if (!chunk_a || !chunk_b)
        return byte_comparison::unreadable;
    for (;;) {
        const size_t got_a = std::fread(chunk_a.data(), 1, copy_chunk_bytes, a.get());
        const size_t got_b = std::fread(chunk_b.data(), 1, copy_chunk_bytes, b.get());
        if (std::ferror(a.get()) || std::ferror(b.get()))
            return byte_comparison::unreadable;
        if (got_a != got_b || std::memcmp(chunk_a.data(), chunk_b.data(), got_a) != 0)
            return byte_comparison::different;
        if (got_a < copy_chunk_bytes)
            return byte_comparison::same;
    }
}
