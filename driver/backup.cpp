// The backup of a target file before the conversion rewrites it: a byte-for-byte
// copy of the file as it is on disk, so compressed pictures, a full-screen palette,
// trailing bytes and texture gaps all come back exactly. The rule itself is the
// files layer's (back_up_file); here it gets fenview's names.
#include <cstring>
#include <string>
#include "driver/convert.h"
#include "platform/files/files.h"

boolean backup_name(char* out, size_t out_size, const char* bak_file)
{
    const std::string name = backup_name_of(name_policy::dos, bak_file, backup_naming::extension_replaced);
    if (name.size() >= out_size)
        return FALSE;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return TRUE;
}

publish_result backup_copy(const char* source_name, const char* backup_name, file_error* why)
{
    // A backup already there, readable or not, is never replaced; whether it is a
    // copy of the file is the conversion flow's question.
    const backup_outcome made = back_up_file(name_policy::dos, source_name, backup_name);
    switch (made.status) {
    case backup_status::made:
        return publish_result::written;
    case backup_status::already_exists:
    case backup_status::not_a_copy:
        return publish_result::already_exists;
    case backup_status::failed:
        break;
    }
    if (why)
        *why = made.error;
    return publish_result::failed;
}

boolean copy_file_bytes(const char* source_name, const char* backup_name)
{
    return as_boolean(backup_copy(source_name, backup_name) == publish_result::written);
}

byte_comparison compare_file_bytes(const char* name_a, const char* name_b)
{
    return compare_file_bytes(name_policy::dos, name_a, name_b);
}
