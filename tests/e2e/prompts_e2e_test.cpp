// The questions asked when the program starts without arguments, with keys on
// standard input. Off a terminal each answer appears once, as typed.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "driver_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace driver_fixtures;

namespace {

// Expected transcripts are these strings joined in the order asked, with the typed answers between
// them. Each later question brings its own leading newline, so Enter adds nothing to a transcript:
// "a.cif\r" shows as name_question, "a.cif", then pcx_question at once.
const std::string name_question = "\n\nEnter IMG/CIF Filename: ";
const std::string pcx_question = "\nEnter PCX Filename (press <Enter> for none): ";
const std::string convert_question = "\nConvert PCX to IMG/CIF [y/n]?";
const std::string position_question = "\nSave PCX in which CIF position: ";
const std::string position_error = "\nError: Image Position must be greater than 0!\n";

// The empty argument list is what makes the program ask. The heap limit is pinned because the
// closing report prints memory figures that follow from it, so the tests can compare that report
// as exact text.
run_result ask(const temp_dir& dir, const std::string& keys)
{
    run_options o;
    o.keys = keys;
    o.env["FENVIEW_HEAP_LIMIT"] = heap_limit;
    return run_fenview(dir.root(), {}, o);
}

TEST(Questions, NothingToDo)
{
    temp_dir dir;
    // The first Enter leaves the picture name empty and the second the PCX name; with both empty
    // the convert question is never reached.
    const run_result r = ask(dir, "\r\r");
    EXPECT_EQ(r.status, exit_done);
    const std::string start = name_question + pcx_question + "\nNothing to do!\n\nFENVIEW version 0.30";
    EXPECT_TRUE(starts_with(r.out, start)) << r.out;
    EXPECT_NE(r.out.find("fenview-bugs@users.noreply.invalid\n\n\nComparing"), std::string::npos) << r.out;
    // Nothing was loaded, so nothing was ever allocated.
    EXPECT_TRUE(ends_with(r.out, closing_report("Heap Empty"))) << r.out;
}

TEST(Questions, EscAtEachQuestionGoesToTheReport)
{
    struct esc_case { const char* what; std::string keys; std::string transcript; };
    // A yes or no answer is a single key and is not echoed: in "y2\x1b" the y takes the convert
    // question and only the 2, typed into the position field, shows. Text typed before Esc still
    // appears, as "ab" does in the first case.
    const esc_case cases[] = {
        {"at the picture name", "ab\x1b", name_question + "ab"},
        {"at the PCX name", "a.cif\r\x1b", name_question + "a.cif" + pcx_question},
        {"at the convert question", "a.cif\rx.pcx\r\x1b", name_question + "a.cif" + pcx_question + "x.pcx" + convert_question},
        {"at the position", "a.cif\rx.pcx\ry2\x1b",
         name_question + "a.cif" + pcx_question + "x.pcx" + convert_question + position_question + "2"},
        {"end of input counts as Esc", "a.cif", name_question + "a.cif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const run_result r = ask(dir, c.keys);
        EXPECT_EQ(r.status, exit_done);
        // The memory comparison must follow the transcript directly, which rules out a further
        // question or a "Nothing to do!" in between.
        EXPECT_TRUE(starts_with(r.out, c.transcript + "\nComparing Initial/Final Available Memory: ")) << r.out;
    }
}

TEST(Questions, Fields)
{
    struct field_case { const char* what; std::string keys; std::string transcript; };
    // A field holds 15 characters, so the X is dropped. Erased letters never reach the transcript:
    // "ab", two Backspaces and "c" show as just "c". The 0 byte case gives its length, 6, because
    // a string built from the bare literal would end at that byte.
    const field_case cases[] = {
        {"a sixteenth character has no effect", "123456789012345X\r\x1b",
         name_question + "123456789012345" + pcx_question},
        {"Backspace on an empty field has no effect", "\b\bab\b\bc\r\x1b", name_question + "c" + pcx_question},
        {"a 0 byte from a pipe is ignored, the K after it typed", std::string("a\0Kb\r\x1b", 6), name_question + "aKb" + pcx_question},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const run_result r = ask(dir, c.keys);
        EXPECT_TRUE(starts_with(r.out, c.transcript)) << r.out;
    }
}

TEST(Questions, PictureNameOnlyShowsThePicture)
{
    temp_dir dir;
    picture_and_palette(dir, "A.CIF");
    // The name is typed in lower case though the file is stored as A.CIF, and the transcript keeps
    // the typed form.
    const run_result r = ask(dir, "a.cif\r\r");
    EXPECT_EQ(r.status, exit_done);
    EXPECT_TRUE(starts_with(r.out, name_question + "a.cif" + pcx_question)) << r.out;
    EXPECT_EQ(r.out.find("Nothing to do!"), std::string::npos);
    EXPECT_EQ(r.out.find("BUG:"), std::string::npos) << r.out;
    EXPECT_TRUE(ends_with(r.out, closing_report())) << r.out;
}

TEST(Questions, BothNamesAndNoExportsUnderThePcxName)
{
    temp_dir dir;
    picture_and_palette(dir);
    // The n needs no Enter and is the last key, so whatever the run asks afterwards meets the end
    // of input.
    const run_result r = ask(dir, "a.img\rout.pcx\rn");
    EXPECT_EQ(r.status, exit_done);
    EXPECT_TRUE(starts_with(r.out, name_question + "a.img" + pcx_question + "out.pcx" + convert_question)) << r.out;
    EXPECT_EQ(r.out.find(position_question), std::string::npos);
    EXPECT_EQ(r.out.find("BUG:"), std::string::npos) << r.out;
}

TEST(Questions, PositionQuestion)
{
    struct position_case { const char* what; std::string name; std::string answers; std::string transcript; };
    // With "0\rx\r-1\r2\r" the question appears four times but the error only twice, since -1 just
    // asks again. The last two cases give no answers because the y before them is already the
    // final key.
    const position_case cases[] = {
        {"0 and letters repeat with the error, -1 silently", "a.cif", "0\rx\r-1\r2\r",
         position_question + "0" + position_error + position_question + "x" + position_error +
             position_question + "-1" + position_question + "2"},
        {"a first good answer", "a.cif", "3\r", position_question + "3"},
        {"a texture file gets no position question", "texture.210", "", ""},
        {"an IMG file gets no position question", "a.img", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        // No picture is put in the folder, so whether the position is asked for can depend only on
        // the typed name.
        const run_result r = ask(dir, c.name + "\rx.pcx\ry" + c.answers);
        const std::string transcript =
            name_question + c.name + pcx_question + "x.pcx" + convert_question + c.transcript;
        EXPECT_TRUE(starts_with(r.out, transcript)) << r.out;
        // What follows is the loading phase, never another question.
        EXPECT_EQ(r.out.find(position_question, transcript.size()), std::string::npos) << r.out;
    }
}

}  // namespace
