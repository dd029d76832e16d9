#pragma once
// FILEUTIL: file queries and little-endian reads and writes.
#include <cstdint>
#include <cstdio>
#include "platform/process/boolean.h"

// TRUE when the file can be opened for reading (a regular file, found as DOS would).
// Whether the name is taken at all is dos_name_taken (platform/files/files.h).
boolean fileexists(const char* filename);
// Size in bytes of the file behind an open stream; the position is not moved. -1 when unknown.
long get_filesize(FILE* f);

// 2 (or 4) little-endian bytes, signed; -1 on a short read.
int16_t read_int(FILE* f);
int32_t read_long(FILE* f);
// TRUE when every byte was written.
boolean write_int(FILE* f, uint16_t i);
boolean write_long(FILE* f, uint32_t l);
