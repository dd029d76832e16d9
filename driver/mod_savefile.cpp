// The export name of one picture of several: PIC.PCX becomes PIC1.PCX, PIC12.PCX;
// TEXTURE.PCX becomes TEXTURE1.PCX, TEXTUR10.PCX, TEXTU100.PCX. The 8-character
// limit of a DOS name counts the file name alone, never the folders in front of it:
// C:\OUT\P.PCX gives C:\OUT\P1.PCX.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <string>
#include "driver/view_export.h"

namespace {
constexpr size_t dos_name_chars = 8;
}

boolean mod_savefile(char* buffer, int i)
{
    assert(i >= 0);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", i);
    const size_t digit_count = std::strlen(digits);

    const std::string name(buffer);
    const size_t separator = name.find_last_of("/\\");
    const size_t name_start = separator == std::string::npos ? 0 : separator + 1;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < name_start)
        dot = name.size();  // no extension

    const size_t keep = dos_name_chars > digit_count ? dos_name_chars - digit_count : 0;
    const size_t base_length = std::min(dot - name_start, keep);
    const std::string result = name.substr(0, name_start) + name.substr(name_start, base_length) +
                               digits + name.substr(dot);
    return name_copy(buffer, NAME_SIZE, result.c_str());
}
