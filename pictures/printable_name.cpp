/*
 * Walks a name one UTF-8 character at a time and writes out as visible escapes whatever must not
 * reach a terminal raw. All three public functions step by the result of utf8_length, so a 0 has
 * to be dealt with before advancing, or the loop would never end. is_printable_name and the loop
 * of printable_name make the same test and must change together.
 */
#include "pictures/printable_name.h"
#include <cstdint>

namespace {

// The length of the well-formed UTF-8 character at text[i], or 0 when the byte
// there starts none.
size_t utf8_length(std::string_view text, size_t i)
{
    const auto b = static_cast<unsigned char>(text[i]);
    size_t more = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the byte after the first
    if (b < 0x80)
        return 1;
    // C0 and C1 are left out: they could only start overlong forms of values below 0x80.
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2;
        // After E0 a lower second byte would be overlong; after ED a higher one would give a
        // surrogate.
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3;
        // Likewise F0 excludes overlong forms, and F4 values past U+10FFFF.
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A character cut off by the end: E2 82 leaves 2 bytes where 3 are needed.
    if (text.size() - i <= more)
        return 0;
    for (size_t k = 1; k <= more; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
            return 0;
    }
    return more + 1;
}

bool is_control(unsigned char b) { return b < 0x20 || b == 0x7F; }

// A C1 control: U+0080 to U+009F, as C2 80 to C2 9F.
bool is_c1(std::string_view text, size_t i, size_t length)
{
    // utf8_length has already ensured the second byte is at least 0x80, so only the upper bound is
    // tested.
    return length == 2 && static_cast<unsigned char>(text[i]) == 0xC2 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

void add_escape(unsigned char b, std::string& out)
{
    switch (b) {
    case '\n': out += "\\n"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    default: break;
    }
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
}

}  // namespace

bool is_utf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t length = utf8_length(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

bool is_printable_name(std::string_view name)
{
    for (size_t i = 0; i < name.size();) {
        const size_t length = utf8_length(name, i);
        if (length == 0 || (length == 1 && is_control(static_cast<unsigned char>(name[i]))) || is_c1(name, i, length))
            return false;
        i += length;
    }
    return true;
}

std::string printable_name(std::string_view name)
{
    if (is_printable_name(name))
        return std::string(name);
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const size_t length = utf8_length(name, i);
        const auto b = static_cast<unsigned char>(name[i]);
        if (length == 0 || (length == 1 && is_control(b)) || is_c1(name, i, length)) {
            // An invalid byte alone; a C1 control as both its bytes.
            const size_t escaped = length == 0 ? 1 : length;
            // C2 85 becomes \xc2\x85.
            for (size_t k = 0; k < escaped; ++k)
                add_escape(static_cast<unsigned char>(name[i + k]), out);
            i += escaped;
            continue;
        }
        out.append(name.substr(i, length));
        i += length;
    }
    return out;
}
