/*
 * Builds names in fixed buffers by measuring first and writing only when the whole result fits, so
 * a refused call leaves `dest` as it was.
 */
#include "util/strings.h"
#include <cstring>

boolean name_copy(char* dest, size_t dest_size, const char* src)
{
    const size_t length = std::strlen(src);
    // Equality fails too, as the terminator needs a byte: size 8 takes 7 characters.
    if (length >= dest_size)
        return FALSE;
    std::memmove(dest, src, length + 1);
    return TRUE;
}

boolean name_concat(char* dest, size_t dest_size, const char* src)
{
    const size_t have = std::strlen(dest);
    const size_t add = std::strlen(src);
    if (have + add >= dest_size)
        return FALSE;
    std::memmove(dest + have, src, add + 1);
    return TRUE;
}

boolean name_join(char* dest, size_t dest_size, const char* a, const char* b)
{
    const size_t la = std::strlen(a);
    const size_t lb = std::strlen(b);
    if (la + lb >= dest_size)
        return FALSE;
    // b may overlap dest (a name joined onto itself), so move it first.
    std::memmove(dest + la, b, lb + 1);
    // `a` may be `dest` itself: the move above wrote only from `dest + la` on, past its
    // characters.
    std::memmove(dest, a, la);  // NOLINT(bugprone-not-null-terminated-result): b brought its 0 along
    return TRUE;
}

void str_upper(char* s)
{
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z')
            *s = static_cast<char>(*s - 'a' + 'A');
}
