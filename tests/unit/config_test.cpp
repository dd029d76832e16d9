/*
 * Writes small configuration files into a temporary folder, runs load_config on them and compares
 * the path prefixes left in a run_settings. The settings go through prefixes_of, so one comparison
 * covers the four paths and a failure prints them side by side. A table drives the parsing rules,
 * with a new folder and new settings for each text, so nothing carries over between cases. The
 * remaining tests check that a failed load returns FALSE and changes no prefix, and that the file
 * is found under a name in other letter case.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "driver/config.h"
#include "support/temp_dir.h"

using namespace std::string_literals;

namespace {

struct prefixes {
    std::string pal, img, pcx, bak;
    bool operator==(const prefixes&) const = default;
};

// googletest finds this by argument-dependent lookup, so it must stay in the same namespace as
// prefixes; otherwise a failure would show raw bytes.
void PrintTo(const prefixes& p, std::ostream* os)
{
    *os << "pal='" << p.pal << "' img='" << p.img << "' pcx='" << p.pcx << "' bak='" << p.bak << "'";
}

prefixes prefixes_of(const run_settings& s)
{
    // Filled by position: the order must match the member declarations, or two paths swap
    // unnoticed by the compiler.
    return {s.pal_path, s.img_path, s.pcx_path, s.bak_path};
}

TEST(Config, TableOfFiles)
{
    struct config_case {
        const char* what;
        // A std::string and not a char pointer, so that the case with NUL bytes, written with the
        // s suffix, keeps its full length.
        std::string text;
        prefixes want;
    };
    // 99 characters, because the case puts '#' in front: together they fill one line of 100, and
    // "img deep/" starts the next.
    const std::string hundred_x(99, 'x');
    const config_case cases[] = {
        {"an empty file", "", {}},
        {"comments only", "# folders\n#pal x/\n", {}},
        {"every key", "pal p/\nimg i/\npcx c/\nbak b/\n", {"p/", "i/", "c/", "b/"}},
        {"key case ignored, value case kept", "PAL C:\\PALS\\\nBaK Old/\n", {"C:\\PALS\\", "", "", "Old/"}},
        {"text after the value ignored", "pal C:\\PALS\\ # palettes\n", {"C:\\PALS\\", "", "", ""}},
        {"several blanks before the value", "pcx    out/   \n", {"", "", "out/", ""}},
        {"'.' is an empty prefix; a repeated key replaces", "img x/\nimg . # here\n", {}},
        {"leading blanks: an empty key", "  pal C:\\PALS\\\n", {}},
        {"a key alone, a line of blanks, an empty line", "pal\n   \n\npal \n", {}},
        {"an unknown key", "pals p/\nfoo f/\n", {}},
        {"a lone end has no effect", "end\npal p/\n", {"p/", "", "", ""}},
        {"end with blanks only has no effect", "end  \npal p/\n", {"p/", "", "", ""}},
        {"end with a value stops the reading", "pal a/\nEND x\npal b/\nimg i/\n", {"a/", "", "", ""}},
        {"the last line counts without a newline", "pal a/\nimg b/", {"a/", "b/", "", ""}},
        {"an embedded blank cuts the value", "pal C:\\MY PALS\\\n", {"C:\\MY", "", "", ""}},
        {"a tab is part of the key", "pal\tx/ y/\nimg\ti/\n", {}},
        {"a line past 100 characters goes on as the next line",
         "#" + hundred_x + "img deep/\n", {"", "deep/", "", ""}},
        {"a value ends at the 100th character of its line",
         "pal " + std::string(96, 'v') + "tail\n", {std::string(96, 'v'), "", "", ""}},
        {"DOS line ends", "pal a/\r\nimg b/\r\nend x\r\n", {"a/", "b/", "", ""}},
        {"a DOS line end on the last line", "bak b/\r", {"", "", "", "b/"}},
        {"a CR inside a line is kept", "bak b/\rc\n", {"", "", "", "b/\rc"}},
        {"NUL bytes break nothing", "pal a/\0junk\n\0\0\0\nbak \0b/\nimg i/\n"s, {"a/", "i/", "", ""}},
        {"binary bytes are ordinary characters", "\xff\xfe\x01 x/\npcx \xe9/\n", {"", "", "\xe9/", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_settings flags;
        temp_dir dir;
        dir.write_text("fenview.cfg", c.text);
        EXPECT_EQ(load_config(dir.path("fenview.cfg").c_str(), flags), TRUE);
        EXPECT_EQ(prefixes_of(flags), c.want);
    }
}

TEST(Config, MissingOrNotAFile)
{
    temp_dir dir;
    dir.write_text("sub/keep", "");
    struct open_case { const char* what; std::string name; };
    const open_case cases[] = {
        {"no such file", dir.path("fenview.cfg")},
        {"a folder", dir.path("sub")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_settings flags;
        // A value set beforehand shows that a failed load leaves the settings alone; empty fields
        // could not tell untouched from cleared.
        std::strcpy(flags.img_path, "kept/");
        EXPECT_EQ(load_config(c.name.c_str(), flags), FALSE);
        EXPECT_EQ(prefixes_of(flags), (prefixes{"", "kept/", "", ""}));
    }
}

TEST(Config, FoundWithoutRegardToCase)
{
    run_settings flags;
    temp_dir dir;
    dir.write_text("FENVIEW.CFG", "pal p/\n");
    EXPECT_EQ(load_config(dir.path("fenview.cfg").c_str(), flags), TRUE);
    EXPECT_STREQ(flags.pal_path, "p/");
}

}  // namespace
