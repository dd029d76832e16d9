// Placeholder until the run sequence lands.
#include "driver/run.h"

const char* const fenview_err_header = "FENVIEW %s\n";
const char* const fenview_err_version = "0.30";

int run(int, char**, run_state&)
{
    return 1;
}
