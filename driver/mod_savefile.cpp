// The export name of one picture of several: PIC.PCX becomes PIC1.PCX, PIC12.PCX;
// TEXTURE.PCX becomes TEXTURE1.PCX, TEXTUR10.PCX, TEXTU100.PCX. The 8-character
// limit of a DOS name counts the file name alone, never the folders in front of it:
// C:\OUT\P.PCX gives C:\OUT\P1.PCX.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include "driver/file_names.h"
#include "driver/view_export.h"

namespace {
constexpr size_t dos_name_chars = 8;
}

boolean mod_savefile(char* buffer, int i)
{
    assert(i >= 0);
    char digits[16];
    const auto digit_count = static_cast<size_t>(std::snprintf(digits, sizeof digits, "%d", i));

    const size_t name_start = file_name_start(buffer);
    const size_t dot = extension_start(buffer);
    const size_t extension_length = std::strlen(buffer + dot);
    const size_t keep = dos_name_chars > digit_count ? dos_name_chars - digit_count : 0;
    const size_t base_end = name_start + std::min(dot - name_start, keep);
    if (base_end + digit_count + extension_length >= NAME_SIZE)
        return FALSE;
    // The extension moves to its place after the digits, terminator and all.
    std::memmove(buffer + base_end + digit_count, buffer + dot, extension_length + 1);
    std::memcpy(buffer + base_end, digits, digit_count);
    return TRUE;
}
