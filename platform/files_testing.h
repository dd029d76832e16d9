#pragma once
// Seam for tests: the few calls of the files layer that can fail late.
#include <cstddef>
#include <cstdio>
#include "platform/files.h"

// Null members keep the real call.
struct file_ops {
    size_t (*write)(const void* data, size_t size, size_t count, FILE* f) = nullptr;
    int (*flush)(FILE* f) = nullptr;
    int (*sync)(int fd) = nullptr;
    int (*close)(FILE* f) = nullptr;
    int (*rename)(const char* from, const char* to) = nullptr;
};
// Installs failing versions for a test; nullptr restores the real calls.
void set_file_ops(const file_ops* ops);
