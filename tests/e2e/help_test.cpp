#include <gtest/gtest.h>
#include "support/run_program.h"
#include "support/temp_dir.h"

TEST(Run, HarnessRunsTheProgram)
{
    temp_dir dir;
    const run_result r = run_fenview(dir.root(), {"?"});
    EXPECT_EQ(r.signal, 0);
}
