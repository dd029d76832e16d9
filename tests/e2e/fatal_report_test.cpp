// The fatal report starts on a line of its own, wherever the run stopped:
// a question or a message may have left its line open when output is piped.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "flows_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace flows;

namespace {

const std::string header = "FENVIEW 0.30 - Marrowfen picture viewer and converter, released 22 December 2026\n";

TEST(FatalReport, StartsOnALineOfItsOwnWithoutABlankLine)
{
    struct fatal_case {
        const char* what;
        std::vector<std::string> args;
        std::string keys;
        std::string before;  // what the report follows; empty: it is the first output
    };
    const fatal_case cases[] = {
        {"after the backup message", {"T.CIF", "/N", "/B:PIC.PCX", "/S:2"}, "yy", "\nBackup T.BAK already exists!\n"},
        {"after the overwrite question", {"T.CIF", "/N", "/B:OUT.PCX"}, "yy",
         "File OUT1.PCX already exists. Overwrite? [y/n]?\n"},
        {"at the start of the output", {"T.CIF", "/N", "/B:EMPTY.PCX", "/S:1"}, "", ""},
    };
    for (const fatal_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("MAP.PAL", palette_bytes());
        dir.write("T.CIF", picture_file({make_picture(6, 3, 1), make_picture(4, 2, 2)}));
        dir.write("T.BAK", {1, 2, 3});  // not a copy of T.CIF: a backup in the way
        dir.write("PIC.PCX", pcx_file(6, 3, pixels(18, 99)));
        dir.write("EMPTY.PCX", {});
        std::filesystem::create_directories(dir.path("OUT1.PCX"));  // the first picture's export name
        const run_result r = run_fenview(dir.root(), c.args, with_keys(c.keys));
        EXPECT_EQ(r.status, exit_fatal);
        if (c.before.empty())
            EXPECT_EQ(r.out.rfind(header, 0), 0u) << r.out;
        else
            EXPECT_NE(r.out.find(c.before + header), std::string::npos) << r.out;
    }
}

}  // namespace
