/*
 * Cuts a name at its last separator, looks for the extension's '.' only beyond that cut, and swaps
 * or appends the text after it, each function building on the one before.
 */
#include "driver/file_names.h"
#include <cstring>

size_t file_name_start(const char* name)
{
    size_t start = 0;
    for (size_t i = 0; name[i] != '\0'; ++i)
        if (name[i] == '/' || name[i] == '\\')
            start = i + 1;
    return start;
}

size_t extension_start(const char* name)
{
    const char* dot = std::strrchr(name + file_name_start(name), '.');
    return dot ? static_cast<size_t>(dot - name) : std::strlen(name);
}

boolean replace_extension(char* out, size_t out_size, const char* name, const char* extension)
{
    const size_t dot = extension_start(name);
    const bool has_dot = name[dot] == '.';
    const size_t kept = has_dot ? dot + 1 : dot;  // the name up to and with its '.'
    const size_t added = std::strlen(extension);
    // The `>=` keeps room for the terminator: A.CIF with "pcx" keeps 2, adds 3 and needs 6 bytes.
    if (kept + (has_dot ? 0 : 1) + added >= out_size)
        return FALSE;
    std::memmove(out, name, kept);
    size_t at = kept;
    if (!has_dot)
        out[at++] = '.';
    std::memcpy(out + at, extension, added + 1);
    return TRUE;
}
