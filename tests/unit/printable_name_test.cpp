// Names as both programs print them: ordinary names as they are, control bytes
// and bytes that are not UTF-8 escaped, and a shell word that reads back as the name.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "pictures/printable_name.h"

namespace {

struct name_case {
    std::string name;
    std::string in_place;
    std::string shell_word;
};

const name_case cases[] = {
    // Ordinary names: unchanged, backslashes, quotes and UTF-8 letters included.
    {"SAMPLE.CIF", "SAMPLE.CIF", "SAMPLE.CIF"},
    {"GAME\\PICS\\A.IMG", "GAME\\PICS\\A.IMG", "GAME\\PICS\\A.IMG"},
    {"it's caf\xC3\xA9 \xE2\x82\xAC.IMG", "it's caf\xC3\xA9 \xE2\x82\xAC.IMG", "it's caf\xC3\xA9 \xE2\x82\xAC.IMG"},
    {"", "", ""},
    // A terminal title sequence, a newline, a tab, a carriage return, DEL.
    {"A\x1b]0;pwned\x07.IMG", "A\\e]0;pwned\\x07.IMG", "$'A\\e]0;pwned\\x07.IMG'"},
    {"two\nlines.IMG", "two\\nlines.IMG", "$'two\\nlines.IMG'"},
    {"a\tb\rc\x7f", "a\\tb\\rc\\x7f", "$'a\\tb\\rc\\x7f'"},
    {std::string("nul\0.CIF", 8), "nul\\x00.CIF", "$'nul\\x00.CIF'"},
    // Not UTF-8: Latin-1 bytes, a lone continuation byte, an overlong slash, a surrogate, a cut sequence.
    {"S\xE9\xFF.IMG", "S\\xe9\\xff.IMG", "$'S\\xe9\\xff.IMG'"},
    {"\x80", "\\x80", "$'\\x80'"},
    {"\xC0\xAF", "\\xc0\\xaf", "$'\\xc0\\xaf'"},
    {"\xED\xA0\x80", "\\xed\\xa0\\x80", "$'\\xed\\xa0\\x80'"},
    {"end\xE2\x82", "end\\xe2\\x82", "$'end\\xe2\\x82'"},
    // A C1 control (CSI) as UTF-8; U+00A0 just past them is a character.
    {"\xC2\x9B"
     "2J",
     "\\xc2\\x9b2J", "$'\\xc2\\x9b2J'"},
    {"\xC2\xA0", "\xC2\xA0", "\xC2\xA0"},
    // Inside a shell word a quote and a backslash are escaped too.
    {"it's\\\x1b", "it's\\\\e", "$'it\\'s\\\\\\e'"},
};

}  // namespace

TEST(PrintableName, EscapesControlBytesAndBytesThatAreNotUtf8Only)
{
    for (const name_case& c : cases) {
        SCOPED_TRACE(printable_name(c.name));
        EXPECT_EQ(printable_name(c.name, name_quoting::in_place), c.in_place);
        EXPECT_EQ(printable_name(c.name, name_quoting::shell_word), c.shell_word);
        EXPECT_EQ(is_printable_name(c.name), c.name == c.in_place);
        for (const std::string& shown : {c.in_place, c.shell_word})
            for (const char ch : shown)
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f);
        EXPECT_TRUE(is_utf8(printable_name(c.name, name_quoting::shell_word)));
    }
}

// An escaped name that a user copies from fenpix's output into a shell names the file again.
TEST(PrintableName, AShellWordReadsBackAsTheName)
{
    if (std::system("bash -c true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no bash";
    for (const name_case& c : cases) {
        if (c.name.find('\0') != std::string::npos || c.shell_word.rfind("$'", 0) != 0)
            continue;  // no argument holds a NUL; a name shown as it is is no shell word
        SCOPED_TRACE(c.shell_word);
        // The word goes to bash in a file, itself untouched by any quoting of ours.
        char script[] = "/tmp/printable_name_XXXXXX";
        const int fd = mkstemp(script);
        ASSERT_GE(fd, 0);
        const std::string text = "printf '%s' " + c.shell_word + "\n";
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        FILE* out = popen(("bash " + std::string(script)).c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string back;
        char buffer[256];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;)
            back.append(buffer, n);
        pclose(out);
        std::remove(script);
        EXPECT_EQ(back, c.name);
    }
}
