// Link placeholders for the two branches of the run, which another branch
// supplies; this file goes away when they are merged.
#include "driver/convert.h"
#include "driver/view_export.h"

void view_export_loop(run_state&) {}
void conversion_flow(run_state&) {}
