// The back end that shows nothing. The kit's memory and the snapshots work as
// with a window; only the presentation is missing.
#include "platform/screen_backend.h"

namespace {
boolean none_open(const uint8_t*, const uint8_t*) { return TRUE; }
void none_present() {}
int none_poll_key() { return -1; }
void none_wait_event(int) {}
void none_close() {}
}  // namespace

const screen_backend none_backend = {"none", none_open, none_present, none_poll_key, none_wait_event, none_close};
