// The dos policy with each folder's names remembered (remember_folder_names, as
// fenview runs) answers as it does when it reads the folder at every question:
// case variants, links, names that appear or go after the folder was read, and
// above all a file the program has just written, even on a file system whose
// folder times do not move.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>
#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "support/temp_dir.h"

namespace {

// Remembering on for one test, off (and forgotten) after.
class FolderNames : public ::testing::Test {
protected:
    void SetUp() override { remember_folder_names(true); }
    void TearDown() override
    {
        set_file_ops(nullptr);
        remember_folder_names(false);
    }
};

std::string found(const std::string& name)
{
    return find_existing(name_policy::dos, name.c_str());
}

// The folder's modification time, and putting it back: a file system that keeps
// folder times coarsely (FAT: two seconds) shows a change made within the same
// step as no change at all.
struct folder_time {
    std::string folder;
    timespec modified{};

    explicit folder_time(std::string f) : folder(std::move(f))
    {
        struct stat st {};
        EXPECT_EQ(stat(folder.c_str(), &st), 0);
        modified = st.st_mtim;
    }
    void put_back() const
    {
        const timespec times[2] = {{0, UTIME_OMIT}, modified};
        EXPECT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    }
};

boolean writes_x(FILE* f)
{
    return file_write(f, "x", 1);
}

TEST_F(FolderNames, AnswersAreThoseOfAFolderReadAtEveryQuestion)
{
    temp_dir dir;
    dir.write_text("pics/a.cif", "lower");
    dir.write_text("Mixed/Pic.Img", "mixed");
    dir.write_text("order/x.img", "lower x");
    dir.write_text("order/X.img", "upper X");
    dir.write_text("order/x.IMG", "another");
    ASSERT_EQ(symlink("pics/a.cif", dir.path("Link.CIF").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.path("Dangling.PCX").c_str()), 0);
    ASSERT_EQ(symlink("Mixed", dir.path("FolderLink").c_str()), 0);
    const char* const names[] = {
        "PICS/A.CIF",         "pics/a.cif",         "MIXED/PIC.IMG",
        "mixed\\pic.img",     "order/x.img",        "ORDER/X.IMG",
        "order/X.IMG",        "PICS/B.CIF",         "NOPE/A.CIF",
        "link.cif",           "LINK.CIF",           "dangling.pcx",
        "folderlink/pic.img", "FOLDERLINK/PIC.IMG", "pics/",
        "PICS/A.CIF/",        "PICS/./A.CIF",       "./ORDER/../PICS/A.CIF",
    };
    std::vector<std::string> reading_each_time;
    remember_folder_names(false);
    for (const char* name : names)
        reading_each_time.push_back(found(dir.path(name)));
    remember_folder_names(true);
    for (int round = 0; round < 2; ++round)  // the folders read, then their names remembered
        for (size_t i = 0; i < std::size(names); ++i) {
            SCOPED_TRACE(std::string(names[i]) + (round ? ", remembered" : ", first asked"));
            EXPECT_EQ(found(dir.path(names[i])), reading_each_time[i]);
        }
    EXPECT_EQ(found(dir.path("ORDER/X.IMG")), dir.path("order/X.img")) << "the first case variant in byte order";
    EXPECT_EQ(found(dir.path("DANGLING.PCX")), dir.path("Dangling.PCX")) << "a link to nothing takes its name";
}

// A folder larger than one read of its names (thousands of entries, names up to
// the longest a file system takes): the remembered answers are still those of a
// folder read at every question, for names of every length, for case variants
// wherever they fall in the folder, and for names that differ only in length.
TEST_F(FolderNames, ALargeFolderAnswersAsOneReadAtEveryQuestion)
{
    temp_dir dir;
    const std::string big = dir.path("big");
    ASSERT_EQ(mkdir(big.c_str(), 0755), 0);
    std::vector<std::string> made;
    for (int i = 0; i < 2500; ++i) {
        // Lengths up to 255; letters in both cases, digits, a dot.
        std::string name = std::to_string(i) + "_";
        const size_t length = static_cast<size_t>(i * 37 % 255);
        for (size_t k = 0; k < length; ++k)
            name += "aBcDeF.gHiJ0123"[(static_cast<size_t>(i) + k * 7) % 15];
        name.resize(std::min<size_t>(name.size(), 255));
        made.push_back(name);
    }
    // Case variants of one name near the start, in the middle and at the end,
    // and names that differ from each other only by their length.
    for (const char* extra : {"Pic.Cif", "PIC.CIF", "pic.cif", "x", "xx", "X", "XXX", "\xc3\x89t\xc3\xa9.img"})
        made.emplace_back(extra);
    for (const std::string& name : made) {
        const int fd = open((big + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    std::vector<std::string> asked;
    for (size_t i = 0; i < made.size(); i += made.size() - i > 10 ? size_t{25} : size_t{1}) {
        const std::string& name = made[i];
        std::string upper = name, lower = name;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        asked.insert(asked.end(), {name, upper, lower, name + "q", name.substr(0, name.size() - 1)});
    }
    asked.insert(asked.end(), {"PIC.cif", "xX", "XXXX", "\xc3\x89T\xc3\xa9.IMG", "\xc3\xa9t\xc3\xa9.img"});
    std::vector<std::string> reading_each_time;
    remember_folder_names(false);
    for (const std::string& name : asked)
        reading_each_time.push_back(found(big + "/" + name));
    remember_folder_names(true);
    for (size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE(asked[i]);
        ASSERT_EQ(found(big + "/" + asked[i]), reading_each_time[i]);
    }
    EXPECT_EQ(found(big + "/pIc.CiF"), big + "/PIC.CIF") << "the first case variant in byte order";
    EXPECT_EQ(found(big + "/xX"), big + "/xx");
    EXPECT_EQ(found(big + "/\xc3\x89T\xc3\xa9.IMG"), big + "/\xc3\x89t\xc3\xa9.img") << "only ASCII letters fold";
    EXPECT_EQ(found(big + "/\xc3\xa9t\xc3\xa9.img"), "");
}

// The program writes a name the folder's remembered names do not hold: every way
// it makes one is found at once, with the folder's time put back as FAT would
// show it.
TEST_F(FolderNames, AFileTheProgramWroteIsFoundAtOnce)
{
    struct write_case {
        const char* what;
        const char* written;  // as the program names it
        bool (*write)(const std::string& name);
    };
    const write_case cases[] = {
        {"a new file replaced into place", "out.pcx",
         [](const std::string& n) { return replace_file(name_policy::dos, n.c_str(), writes_x).ok(); }},
        {"a new file created", "new.cif",
         [](const std::string& n) { return create_new_file(name_policy::dos, n.c_str(), writes_x).ok(); }},
        {"a diagnostic file", "texerr.txt",
         [](const std::string& n) {
             FILE* f = open_diagnostic_file(name_policy::dos, n.c_str(), "wt");
             return f && std::fclose(f) == 0;
         }},
        {"a backup", "sample.bak",
         [](const std::string& n) {
             const std::string file = n.substr(0, n.size() - 10) + "SAMPLE.CIF";
             return back_up_file(name_policy::dos, file.c_str(), n.c_str()).status == backup_status::made;
         }},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write_text("SAMPLE.CIF", "pictures");
        std::string upper = c.written;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const folder_time before(dir.root());
        ASSERT_EQ(found(dir.path(upper)), "") << "the folder's names read, without it";
        ASSERT_TRUE(c.write(dir.path(c.written)));
        before.put_back();
        EXPECT_EQ(found(dir.path(upper)), dir.path(c.written));
        EXPECT_TRUE(name_taken(name_policy::dos, dir.path(upper).c_str()));
    }
}

TEST_F(FolderNames, ANameGoneSinceTheFolderWasReadIsNotTheAnswer)
{
    temp_dir dir;
    dir.write_text("Map.Pal", "mixed");
    dir.write_text("map.pal", "lower");
    const folder_time before(dir.root());
    ASSERT_EQ(found(dir.path("MAP.PAL")), dir.path("Map.Pal"));
    ASSERT_EQ(std::remove(dir.path("Map.Pal").c_str()), 0);  // by another program
    before.put_back();
    EXPECT_EQ(found(dir.path("MAP.PAL")), dir.path("map.pal")) << "the next variant there";
    ASSERT_EQ(std::remove(dir.path("map.pal").c_str()), 0);
    before.put_back();
    EXPECT_EQ(found(dir.path("MAP.PAL")), "");
}

TEST_F(FolderNames, ANameAnotherProgramMakesIsFoundOnceTheFolderTimeMoves)
{
    temp_dir dir;
    dir.write_text("SAMPLE.CIF", "x");
    const folder_time before(dir.root());
    ASSERT_EQ(found(dir.path("fenview.cfg")), "");
    dir.write_text("FENVIEW.CFG", "pal map.pal");
    // Made in the same clock step or not, the folder's time now differs.
    timespec later = before.modified;
    later.tv_sec += 3;
    const timespec times[2] = {{0, UTIME_OMIT}, later};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.root().c_str(), times, 0), 0);
    EXPECT_EQ(found(dir.path("fenview.cfg")), dir.path("FENVIEW.CFG"));
}

}  // namespace
