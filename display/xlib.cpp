// Placeholder until the graphics kit lands: the drawing calls the picture code
// makes, drawing nothing.
#include "display/xlib.h"

unsigned VisiblePageOffs = 0;

void x_rect_fill(int, int, int, int, unsigned, int) {}
void x_printf(int, int, unsigned, int, const char*, ...) {}
