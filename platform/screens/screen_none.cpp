// The back end that shows nothing. The kit's memory and the snapshots work as
// with a window; only the presentation is missing, and keys come from standard input alone.
#include "platform/screens/screen_backend.h"

namespace {
boolean none_open(const uint8_t*, const uint8_t*) { return TRUE; }
void none_present() {}
void none_close() {}
}  // namespace

const screen_backend none_backend = {"none", none_open, none_present, nullptr, nullptr, none_close, nullptr};
