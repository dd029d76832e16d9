/*
 * Checks that mod_savefile puts a picture number between the file name and its last extension, in
 * the caller's buffer, cutting the name so that name and digits take at most 8 characters and
 * refusing a result that NAME_SIZE cannot hold.
 */
#include <gtest/gtest.h>
#include <string>
#include "driver/view_export.h"

namespace {

struct export_name_case {
    const char* what;
    const char* name;
    int picture;
    const char* want;
};

// The digits have priority over the name: for picture 10, TEXTURE keeps 8 - 2 = 6 letters and
// becomes TEXTUR10. Folder and extension are outside this count and stay whole.
const export_name_case export_name_cases[] = {
    {"digits before the extension", "PIC.PCX", 1, "PIC1.PCX"},
    {"two digits", "PIC.PCX", 12, "PIC12.PCX"},
    {"a 7-character name takes one digit", "TEXTURE.PCX", 1, "TEXTURE1.PCX"},
    {"two digits cut the name to 6", "TEXTURE.PCX", 10, "TEXTUR10.PCX"},
    {"three digits cut the name to 5", "TEXTURE.PCX", 100, "TEXTU100.PCX"},
    {"no extension", "LONGFILENAME", 3, "LONGFIL3"},
    {"only the last dot starts the extension", "A.B.PCX", 2, "A.B2.PCX"},
    {"folders in front do not count", "C:\\OUT\\P.PCX", 1, "C:\\OUT\\P1.PCX"},
    {"slash folders do not count either", "a/b/PIC.PCX", 1, "a/b/PIC1.PCX"},
    {"a long name in a folder is cut, the folder kept", "pics/LONGFILENAME.PCX", 3, "pics/LONGFIL3.PCX"},
    {"a dot in a folder is no extension", "old.pics/PICTURE", 7, "old.pics/PICTURE7"},
    {"a dot in a backslash folder is no extension", "OLD.DIR\\LONGNAME", 12, "OLD.DIR\\LONGNA12"},
    {"a name ending in a dot", "PIC.", 4, "PIC4."},
    {"an empty file name after the folder", "OUT/.PCX", 5, "OUT/5.PCX"},
};

}  // namespace

TEST(ModSavefile, NumbersTheFileNameOnly)
{
    for (const auto& c : export_name_cases) {
        SCOPED_TRACE(c.what);
        char buffer[NAME_SIZE] = {};
        ASSERT_TRUE(name_copy(buffer, sizeof buffer, c.name));
        EXPECT_EQ(mod_savefile(buffer, c.picture), TRUE);
        EXPECT_STREQ(buffer, c.want);
    }
}

TEST(ModSavefile, RefusesANameThatWouldNotFit)
{
    // A short name in front of a long extension grows by the digits.
    std::string name = "P." + std::string(NAME_SIZE - 3, 'X');
    // The name fills the buffer up to its terminating zero, so a single added digit is one too
    // many. The refusal must leave the buffer as it was.
    ASSERT_EQ(name.size(), NAME_SIZE - 1);
    char buffer[NAME_SIZE] = {};
    ASSERT_TRUE(name_copy(buffer, sizeof buffer, name.c_str()));
    EXPECT_EQ(mod_savefile(buffer, 1), FALSE);
    EXPECT_EQ(std::string(buffer), name);

    // The same length fits when the name is cut as much as the digits add.
    std::string cut = "PICTURES." + std::string(NAME_SIZE - 10, 'X');
    // PICTURES already has 8 letters: it loses the S and gains the 1, so the total length stays
    // the same.
    ASSERT_TRUE(name_copy(buffer, sizeof buffer, cut.c_str()));
    EXPECT_EQ(mod_savefile(buffer, 1), TRUE);
    EXPECT_EQ(std::string(buffer), "PICTURE1." + std::string(NAME_SIZE - 10, 'X'));
}
