#pragma once
// The driver's yes/no wait: keys read without echo, upper-cased; only Y, N and
// Esc count. Returns 'Y', 'N' or 27.
int yes_no_wait();
