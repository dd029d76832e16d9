#pragma once
// Seam for tests: the calls of the files layer that can fail late, or differ from
// one file system to another.
#include <sys/types.h>
#include <cstddef>
#include <cstdio>
#include "platform/files/files.h"

// Null members keep the real call.
struct file_ops {
    size_t (*write)(const void* data, size_t size, size_t count, FILE* f) = nullptr;
    int (*flush)(FILE* f) = nullptr;
    int (*sync)(int fd) = nullptr;
    int (*close)(FILE* f) = nullptr;
    // Every publish, the one that never replaces included.
    int (*rename)(const char* from, const char* to) = nullptr;
    int (*chmod)(int fd, mode_t mode) = nullptr;
    int (*chown)(int fd, uid_t owner, gid_t group) = nullptr;
    int (*setxattr)(int fd, const char* attr, const void* value, size_t size) = nullptr;
    // The publish that never replaces, in the order it is tried: a rename that
    // refuses to replace, then a second name (renameat2 and link of the system).
    int (*rename_noreplace)(const char* from, const char* to) = nullptr;
    int (*link)(const char* from, const char* to) = nullptr;
    // 0 when the user may write the file at `path`, else -1 with errno.
    int (*may_write)(const char* path) = nullptr;
    // Called just before a new file is published under `target` (the check that
    // the name is free is behind it): a test creates the name here.
    void (*before_publish)(const char* target) = nullptr;
    // Called when file_lock has opened the file and is about to lock it: a test
    // replaces the file here, as another run finishing at that moment would.
    void (*before_lock)(const char* path) = nullptr;
    // The kernel's copy of unchanged bytes (copy_file_range of the system, flags 0):
    // a test makes it unavailable (ENOSYS, EXDEV) or short here.
    ssize_t (*copy_range)(int from, off_t* from_at, int to, off_t* to_at, size_t length) = nullptr;
};
// Installs failing versions for a test; nullptr restores the real calls.
void set_file_ops(const file_ops* ops);
