// FENVIEW_HEAP_LIMIT makes the run's own buffers fail to allocate.
#include <gtest/gtest.h>
#include <string>
#include "driver_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace driver_fixtures;

namespace {

// The two limits make a different one of two 800-byte requests fail first, and the run must end
// with a fatal report naming that request. The expected free figure is the limit less what was
// already granted: 100 - 0 = 100, and 1000 - 800 = 200, too little for the second 800.
TEST(HeapLimit, MainBuffersThatCannotBeHad)
{
    struct limit_case { const char* what; std::string limit; std::string detail; int heapcheck; long coreleft; };
    const limit_case cases[] = {
        {"no room for the palette", "100", "main() - *pal (800)", 1, 100},
        {"room for the palette only", "1000", "main() - *smalthin (800)", 2, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        picture_and_palette(dir);
        run_options o;
        o.env["FENVIEW_HEAP_LIMIT"] = c.limit;
        const run_result r = run_fenview(dir.root(), {"A.IMG", "/N"}, o);
        EXPECT_EQ(r.status, exit_fatal);
        EXPECT_TRUE(starts_with(r.out, header_line())) << r.out;
        // The closing newline keeps an expected 100 from matching a longer number such as 1000.
        EXPECT_NE(r.out.find("farheapcheck() = " + std::to_string(c.heapcheck) +
                             "   farcoreleft = " + std::to_string(c.coreleft) + "\n"),
                  std::string::npos)
            << r.out;
        EXPECT_TRUE(ends_with(r.out, "BUG: Could not allocate memory for pointer!\n    " + c.detail + "\n\n\n"))
            << r.out;
    }
}

}  // namespace
