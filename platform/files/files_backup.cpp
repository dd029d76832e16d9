// The backup of a file before it is rewritten: a byte-for-byte copy of the file
// as it is on disk (its holes kept), under a name that is never taken from anything already there.
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include "platform/files/files.h"
#include "platform/files/files_copy.h"
#include "platform/files/files_internal.h"
#include "platform/process/heap.h"

namespace {

constexpr size_t copy_chunk_bytes = 64 * 1024;

bool is_separator(name_policy policy, char c)
{
    return c == '/' || (policy == name_policy::dos && c == '\\');
}

// What is under a taken backup name, when it cannot be a copy of `file`; empty
// when it can (a regular file, empty only when the file is empty too).
file_error no_copy_there(name_policy policy, const char* file, const char* backup)
{
    const std::string found = find_existing(policy, backup);
    if (found.empty())
        return {};  // gone meanwhile: nothing there to take for a copy
    file_error error;
    const std::string target = files_detail::resolve_links(found, error);
    if (target.empty())
        return error;
    struct stat there {};
    if (stat(target.c_str(), &there) != 0)
        return file_error::from_errno(errno);
    if (S_ISDIR(there.st_mode))
        return file_error::because("it is a folder", EISDIR);
    if (!S_ISREG(there.st_mode))
        return file_error::because("it is not a regular file", EINVAL);
    const std::string source = find_existing(policy, file);
    struct stat original {};
    if (there.st_size == 0 && !source.empty() && stat(source.c_str(), &original) == 0 && original.st_size > 0)
        return file_error::because("it is empty, and the file is not", EEXIST);
    return {};
}

backup_outcome taken(name_policy policy, const char* file, const char* backup)
{
    backup_outcome out;
    out.error = no_copy_there(policy, file, backup);
    out.status = out.error.what.empty() ? backup_status::already_exists : backup_status::not_a_copy;
    return out;
}

}  // namespace

std::string backup_name_of(name_policy policy, const std::string& file, backup_naming naming)
{
    if (naming == backup_naming::bak_added)
        return file + ".bak";
    size_t start = 0;
    for (size_t i = 0; i < file.size(); ++i)
        if (is_separator(policy, file[i]))
            start = i + 1;
    const size_t dot = file.find('.', start) == std::string::npos ? std::string::npos : file.rfind('.');
    if (dot == std::string::npos || dot < start)
        return file + ".BAK";
    return file.substr(0, dot + 1) + "BAK";
}

backup_outcome back_up_file(name_policy policy, const char* file, const char* backup)
{
    backup_outcome out;
    if (name_taken(policy, backup))
        return taken(policy, file, backup);
    FILE_unique_ptr source(open_for_reading(policy, file, "rb"));
    if (!source) {
        out.error = file_error::from_errno(errno);
        return out;
    }
    // The source's holes stay holes in the copy, and the kernel copies the rest
    // where it can.
    const file_outcome made = create_new_file(
        policy, backup,
        [&](FILE* f) {
            const range_copy copied = copy_whole_file(fileno(source.get()), f);
            if (!copied.ok)
                errno = copied.error.code;
            return as_boolean(copied.ok);
        },
        file);
    switch (made.status) {
    case publish_result::written:
        out.status = backup_status::made;
        return out;
    case publish_result::already_exists:  // made by another run at the moment of publishing
        return taken(policy, file, backup);
    case publish_result::failed:
        break;
    }
    out.error = made.error;
    return out;
}

backup_outcome check_backup_name(name_policy policy, const char* file, const char* backup)
{
    if (!name_taken(policy, backup))
        return {backup_status::made, {}};
    return taken(policy, file, backup);
}

backup_outcome back_up_file(name_policy policy, const char* file, backup_naming naming)
{
    const std::string name = backup_name_of(policy, file ? file : "", naming);
    return back_up_file(policy, file, name.c_str());
}

byte_comparison compare_file_bytes(name_policy policy, const char* name_a, const char* name_b)
{
    FILE_unique_ptr a(open_for_reading(policy, name_a, "rb"));
    FILE_unique_ptr b(open_for_reading(policy, name_b, "rb"));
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
