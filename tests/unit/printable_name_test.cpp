// Names as both programs print them: ordinary names as they are, control bytes
// and bytes that are not UTF-8 escaped, nothing left that drives a terminal.
#include <gtest/gtest.h>
#include <string>
#include "pictures/printable_name.h"

namespace {

struct name_case {
    std::string name;
    std::string shown;
};

const name_case cases[] = {
    // Ordinary names: unchanged, backslashes, quotes and UTF-8 letters included.
    {"SAMPLE.CIF", "SAMPLE.CIF"},
    {"GAME\\PICS\\A.IMG", "GAME\\PICS\\A.IMG"},
    {"it's caf\xC3\xA9 \xE2\x82\xAC.IMG", "it's caf\xC3\xA9 \xE2\x82\xAC.IMG"},
    {"\\x1b", "\\x1b"},
    {"", ""},
    // A terminal title sequence, a newline, a tab, a carriage return, DEL.
    {"A\x1b]0;pwned\x07.IMG", "A\\x1b]0;pwned\\x07.IMG"},
    {"two\nlines.IMG", "two\\nlines.IMG"},
    {"a\tb\rc\x7f", "a\\tb\\rc\\x7f"},
    {std::string("nul\0.CIF", 8), "nul\\x00.CIF"},
    // Not UTF-8: Latin-1 bytes, a lone continuation byte, an overlong slash, a surrogate, a cut sequence.
    {"S\xE9\xFF.IMG", "S\\xe9\\xff.IMG"},
    {"\x80", "\\x80"},
    {"\xC0\xAF", "\\xc0\\xaf"},
    {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
    {"end\xE2\x82", "end\\xe2\\x82"},
    // A C1 control (CSI) as UTF-8; U+00A0 just past them is a character.
    {"\xC2\x9B" "2J", "\\xc2\\x9b2J"},
    {"\xC2\xA0", "\xC2\xA0"},
};

}  // namespace

TEST(PrintableName, EscapesControlBytesAndBytesThatAreNotUtf8Only)
{
    for (const name_case& c : cases) {
        SCOPED_TRACE(printable_name(c.name));
        const std::string shown = printable_name(c.name);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(is_printable_name(c.name), c.name == c.shown);
        for (const char ch : shown)
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f);
        EXPECT_TRUE(is_utf8(shown));
        EXPECT_TRUE(is_printable_name(shown)) << "shown again, it stays as it is";
    }
}
