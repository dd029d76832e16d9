#pragma once
#include "platform/boolean.h"

// The driver's yes/no wait: keys read without echo, upper-cased; only Y, N and
// Esc count, and Enter too when `enter_answers` is set. Returns 'Y', 'N', 27 or 13.
int yes_no_wait(boolean enter_answers = FALSE);
