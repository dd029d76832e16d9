// Placeholder until the screen back ends land: nothing is shown.
#include "platform/screen.h"

namespace {
bool open_now = false;
}

boolean screen_open(const uint8_t*, const uint8_t*) { open_now = true; return TRUE; }
boolean screen_is_open() { return as_boolean(open_now); }
void screen_present_for_key_wait() {}
int screen_poll_key() { return -1; }
void screen_wait_event(int) {}
void screen_close() { open_now = false; }
boolean write_indexed_png(const char*, const uint8_t*, int, int, const uint8_t*) { return FALSE; }
