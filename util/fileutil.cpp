/*
 * Answers questions about files and moves 16- and 32-bit numbers between streams and byte buffers,
 * so the file's byte order doesn't depend on the host's.
 */
#include "util/fileutil.h"
#include <sys/stat.h>
#include "platform/files/files.h"
#include "pictures/little_endian.h"

boolean fileexists(const char* filename)
{
    FILE* f = dos_fopen_read(filename, "rt");
    if (!f)
        return FALSE;
    std::fclose(f);
    return TRUE;
}

long get_filesize(FILE* f)
{
    struct stat st {};
    // Asks the descriptor, so bytes still in the stream's write buffer are not counted.
    if (fstat(fileno(f), &st) != 0)
        return -1;
    return static_cast<long>(st.st_size);
}

int16_t read_int(FILE* f)
{
    uint8_t b[2];
    // Stored bytes FF FF also give -1, so the result alone can't prove a short read.
    if (std::fread(b, 1, 2, f) != 2)
        return -1;
    return static_cast<int16_t>(get_le16(b));
}

int32_t read_long(FILE* f)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4)
        return -1;
    return static_cast<int32_t>(get_le32(b));
}

boolean write_int(FILE* f, uint16_t i)
{
    uint8_t buf[2];
    put_le16(buf, i);
    return file_write(f, buf, sizeof buf);
}

boolean write_long(FILE* f, uint32_t l)
{
    uint8_t buf[4];
    put_le32(buf, l);
    return file_write(f, buf, sizeof buf);
}
