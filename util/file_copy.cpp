/*
 * Loads the rest of an open stream into one heap block, and copies a file to a new name chunk by
 * chunk. The copy runs inside a callback given to create_new_file, whose result says whether the
 * content was written in full.
 */
#include "util/file_copy.h"
#include <sys/types.h>
#include <algorithm>
#include <cerrno>
#include "util/fileutil.h"

file_copy::file_copy(FILE* f, size_t limit)
{
    const long size = get_filesize(f);
    const off_t here = ftello(f);
    if (size <= 0 || here < 0 || here >= size)
        return;
    // With size 1000 and position 200, 800 bytes are left, and a limit of 500 cuts the copy to
    // 500.
    const size_t wanted = std::min(static_cast<size_t>(size - here), limit);
    block_ = heap_block(wanted);
    if (!block_)
        return;
    length_ = std::fread(block_.data(), 1, wanted, f);
    if (length_ == 0)
        release();
}

namespace {
constexpr size_t copy_chunk_bytes = 64 * 1024;
}

publish_result copy_to_new_file(const char* source_name, const char* copy_name)
{
    if (dos_name_taken(copy_name))
        return publish_result::already_exists;
    FILE_unique_ptr source(dos_fopen_read(source_name, "rb"));
    if (!source) {
        record_write_failure(errno);
        return publish_result::failed;
    }
    heap_block chunk(copy_chunk_bytes);
    if (!chunk) {
        record_write_failure(ENOMEM);
        return publish_result::failed;
    }
    return create_new_file(
        copy_name,
        [&](FILE* f) {
            for (;;) {
                const size_t got = std::fread(chunk.data(), 1, copy_chunk_bytes, source.get());
                if (got > 0 && !file_write(f, chunk.data(), got))
                    return FALSE;
                // A short read is either the end or an error, and ferror tells which. A source of
                // exactly 65536 bytes needs a second read, which returns 0 and writes nothing.
                if (got < copy_chunk_bytes)
                    return as_boolean(!std::ferror(source.get()));
            }
        },
        source_name);
}
