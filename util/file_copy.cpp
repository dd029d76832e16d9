/*
 * Sizes a heap block from the bytes left after the stream's position, capped by `limit`, and fills
 * it with one read.
 */
#include "util/file_copy.h"
#include <sys/types.h>
#include <algorithm>
#include "util/fileutil.h"

file_copy::file_copy(FILE* f, size_t limit)
{
    const long size = get_filesize(f);
    const off_t here = ftello(f);
    // Also keeps the unsigned subtraction below from wrapping.
    if (size <= 0 || here < 0 || here >= size)
        return;
    const size_t wanted = std::min(static_cast<size_t>(size - here), limit);
    block_ = heap_block(wanted);
    if (!block_)
        return;
    length_ = std::fread(block_.data(), 1, wanted, f);
    if (length_ == 0)
        release();
}
