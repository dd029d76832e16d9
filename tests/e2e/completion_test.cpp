// The bash completion as bash runs it: the line typed so far and the cursor in
// COMP_LINE and COMP_POINT, bash's own word breaks, and the words it would put in
// place of the part after the last break (after a ':' of /B:, say).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

bool have_bash() { return std::system("command -v bash >/dev/null 2>&1") == 0; }

// A shell word for `text` in single quotes.
std::string quoted(const std::string& text)
{
    std::string q = "'";
    for (const char ch : text)
        q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

// What bash would offer for `line` (the cursor at its end), run in `folder`, sorted.
std::vector<std::string> completions(const temp_dir& dir, const std::string& folder, const std::string& line)
{
    const std::string script = "cd " + quoted(folder) + " || exit 1\n"
                               "source " + quoted(std::string(FENVIEW_SOURCE_DIR) + "/data/fenview.bash-completion") +
                               "\n"
                               "COMP_LINE=" + quoted(line) + "; COMP_POINT=${#COMP_LINE}\n"
                               "_fenview fenview '' ''\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort\n";
    dir.write_text("complete.sh", script);
    const std::string out = dir.path("offered.txt");
    const std::string command =
        "bash --norc --noprofile " + quoted(dir.path("complete.sh")) + " >" + quoted(out) + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << line;
    std::vector<std::string> offered;
    std::string text = dir.read_text("offered.txt");
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const std::string word = text.substr(start, end - start);
        if (!word.empty())
            offered.push_back(word);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return offered;
}

struct completion_case {
    const char* what;
    std::string line;
    std::vector<std::string> offered;
};

TEST(Completion, NamesWithBlanksAsTheUserQuotesThem)
{
    if (!have_bash())
        GTEST_SKIP() << "bash is not installed";
    temp_dir dir;
    const std::string game = dir.path("game");
    fs::create_directories(game + "/My Games/Old Saves");
    dir.write_text("game/My Games/PICS.CIF", "");
    dir.write_text("game/My Games/PIC 2.PCX", "");
    dir.write_text("game/My Games/notes.txt", "");
    const completion_case cases[] = {
        {"a blank escaped with a backslash", "fenview My\\ Games/PI", {"My Games/PICS.CIF"}},
        {"in double quotes", "fenview \"My Games/PI", {"My Games/PICS.CIF"}},
        {"in single quotes", "fenview 'My Games/PI", {"My Games/PICS.CIF"}},
        {"the folder's own entries", "fenview My\\ Games/", {"My Games/Old Saves", "My Games/PICS.CIF"}},
        {"after /B:, only the part after its ':'", "fenview x.cif /B:My\\ Games/P", {"My Games/PIC 2.PCX"}},
        {"after /B: in quotes", "fenview x.cif /B:\"My Games/P", {"My Games/PIC 2.PCX"}},
        {"a quoted /B: is one word", "fenview x.cif \"/B:My Games/P", {"/B:My Games/PIC 2.PCX"}},
        {"the part after /S:'s colon", "fenview x.cif /S:", {"e"}},
        {"a plain path as before", "fenview ./My", {"./My Games"}},
    };
    for (const completion_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(completions(dir, game, c.line), c.offered) << c.line;
    }
}

}  // namespace
