// Every question and editor reads whole key presses: a cursor or function key
// typed at a terminal is one press that it ignores (never a 0 and a letter), and
// a 0 byte from a pipe is a key of its own, which never swallows the byte after
// it. The questions run in the console probe, on a pseudo-terminal or a pipe.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "console_probe_harness.h"

namespace {

// What the terminal sends for the keys that have no character.
const std::string left = "\x1b[D";
const std::string right = "\x1b[C";
const std::string up = "\x1b[A";
const std::string down = "\x1bOB";
const std::string home = "\x1b[H";
const std::string f1 = "\x1bOP";
const std::string del = "\x1b[3~";
const std::string nul(1, '\0');

struct question_case {
    const char* what;
    const char* questions;  // the probe's names, asked in turn
    bool graphics;          // the form of the graphics screen's lower line
    std::string keys;
    std::vector<std::string> answers;
};

// The probe's "answer ..." lines, in order.
std::vector<std::string> answers_in(const std::string& output)
{
    std::vector<std::string> out;
    const std::string mark = "\nanswer ";
    for (size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1)) {
        const size_t begin = at + mark.size();
        const size_t end = output.find_first_of("\r\n", begin);
        out.push_back(output.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    }
    return out;
}

std::vector<std::string> probe_arguments_for(const question_case& c)
{
    std::vector<std::string> args{"ask", c.questions, "1"};
    if (c.graphics)
        args.push_back("display");
    return args;
}

TEST(QuestionKeys, ACursorKeyAtATerminalIsOneIgnoredKeyPress)
{
    const question_case cases[] = {
        {"yes/no", "yes_no", false, left + up + f1 + "y", {"89"}},
        {"yes/no where Enter answers", "yes_no_enter", false, home + down + "\r", {"13"}},
        {"the export question", "export", false, left + del + "n", {"78"}},
        {"the export question on the screen", "export", true, right + "Y", {"89"}},
        {"any key: the arrow is the one key", "any_key,any_key", false, left + "x", {"0,75", "120,0"}},
        {"Press any key: the arrow goes on, once", "continue,any_key", false, left + "x", {"TRUE", "120,0"}},
        {"Press any key on the screen", "continue,any_key", true, up + "\x1b", {"TRUE", "27,0"}},
        {"the field editor types none of K M H P G", "field:15", false,
         "a" + left + "b" + right + up + down + home + "c" + f1 + "\r", {"TRUE [abc]"}},
        {"the field editor: a full field and an arrow", "field:2", false, "ab" + left + "\x7f" "c\r", {"TRUE [ac]"}},
        {"the word reader", "word:13", false, "a" + left + "b" + del + "\r", {"TRUE [ab]"}},
        {"the overwrite question and its word reader", "overwrite", false,
         left + "n" + home + "NEW" + left + ".PCX\r", {"TRUE [NEW.PCX]"}},
        {"the overwrite question and its screen editor", "overwrite", true, up + "N" + "A" + left + "B" + f1 + "\r",
         {"TRUE [AB]"}},
        {"the screen editor's Esc after an arrow", "overwrite", true, "N" + right + "\x1b", {"FALSE [OLD.PCX]"}},
        {"a failed write's key on the screen", "report,any_key", true, left + "x", {"done", "120,0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pty_probe probe(probe_arguments_for(c));
        ASSERT_TRUE(probe.ready());
        ASSERT_TRUE(probe.becomes_raw());
        probe.type(c.keys);
        const int status = probe.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << probe.output();
        EXPECT_EQ(answers_in(probe.output()), c.answers) << probe.output();
        EXPECT_TRUE(probe.is_restored());
    }
}

TEST(QuestionKeys, AZeroByteFromAPipeIsAKeyOfItsOwn)
{
    const question_case cases[] = {
        {"yes/no", "yes_no", false, nul + "N", {"78"}},
        {"the export question", "export", false, nul + "y", {"89"}},
        {"any key", "any_key,any_key", false, nul + "K", {"0,0", "75,0"}},
        {"Press any key", "continue,any_key", false, nul + "x", {"TRUE", "120,0"}},
        {"the field editor ignores the 0 and types the K", "field:15", false, "a" + nul + "Kb\r", {"TRUE [aKb]"}},
        {"the word reader", "word:13", false, nul + "ab" + nul + "\r", {"TRUE [ab]"}},
        {"the overwrite question: N is read, then the new name", "overwrite", false, nul + "N" + nul + "XY.PCX\r",
         {"TRUE [XY.PCX]"}},
        {"the overwrite question on the screen", "overwrite", true, nul + "N" + nul + "AB\r", {"TRUE [AB]"}},
        {"the end of input cancels", "overwrite", false, nul, {"FALSE [OLD.PCX]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const probe_result r = run_probe(probe_arguments_for(c), c.keys);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(answers_in(r.out), c.answers) << r.out;
    }
}

}  // namespace
