// A test program that shows a known screen through the graphics kit, for the
// terminal screen tests: "before graphics" on the text screen, then the pattern of
// tests/support/screen_pattern.h, then one key at a time:
//   q  back to text mode, "text mode" printed, a last key awaited, a normal end
//   b  the fatal report, in graphics mode
//   x  exit() in graphics mode, without text mode
//   c  the other picture (the quadrants turned round)
//   t  text mode and straight back to graphics, the pattern drawn again
// End of input reads as Esc, which counts as q. Any other key waits again.
//   screen_probe [job]   job: the probe runs as a shell's job, so Ctrl-Z stops it
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "display/xlib.h"
#include "platform/console/console.h"
#include "platform/process/exit_hooks.h"
#include "support/screen_pattern.h"
#include "util/genutil.h"
#include "probe_job.h"

namespace {

void draw(bool swapped)
{
    using namespace screen_pattern;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            x_put_pix(x, y, 0, at(x, y, swapped));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "job") == 0)
        become_job();
    con_printf("before graphics\n");
    if (x_set_mode(3, 360) < 0) {
        con_printf("no graphics\n");
        run_exit_hooks();
        return 2;
    }
    x_put_pal_raw(&screen_pattern::dac[0][0], 8, 0);
    bool swapped = false;
    draw(swapped);
    for (;;) {
        const int key = con_getch();
        if (key == 'q' || key == 27)
            break;
        if (key == 'b')
            bug("Probe stopped", "in graphics mode");
        if (key == 'x')
            std::exit(5);
        if (key == 'c')
            draw(swapped = !swapped);
        if (key == 't') {
            x_text_mode();
            if (x_set_mode(3, 360) < 0)
                return 2;
            x_put_pal_raw(&screen_pattern::dac[0][0], 8, 0);
            draw(swapped);
        }
    }
    x_text_mode();
    con_printf("text mode\n");
    con_getch();
    run_exit_hooks();
    return 0;
}
