// The backup of a target file before the conversion rewrites it: a byte-for-byte
// copy of the file as it is on disk, so compressed pictures, a full-screen palette,
// trailing bytes and texture gaps all come back exactly.
#include "driver/convert.h"
#include "driver/file_names.h"
#include "util/file_copy.h"

boolean backup_name(char* out, size_t out_size, const char* bak_file)
{
    return replace_extension(out, out_size, bak_file, "BAK");
}

publish_result make_backup(const char* source_name, const char* backup_name)
{
    // A backup already there, readable or not, is never replaced.
    return copy_to_new_file(source_name, backup_name);
}

boolean copy_file_bytes(const char* source_name, const char* backup_name)
{
    return as_boolean(make_backup(source_name, backup_name) == publish_result::written);
}
