#pragma once
// The graphics screen's part in a wait for a key. The console knows no screen:
// the screen that shows attaches what it does at key waits when it opens and
// detaches it when it closes (platform/screens/screen.cpp).
#include "platform/process/boolean.h"
#include "platform/console/key_event.h"

struct key_wait_screen {
    // At every key wait, before the first key is taken: shows the frame.
    void (*present)();
    // A screen that is a key source of its own (the window): the next key press
    // into `key`, FALSE when none is waiting; and a wait of at most `milliseconds`
    // for one. Both null when keys come from standard input alone.
    boolean (*poll_key)(key_event* key);
    void (*wait_event)(int milliseconds);
    // A wait for a key was cut short by a signal (a resize, a return from Ctrl-Z).
    void (*after_signal)();
};

// The screen key waits present and take keys from; nullptr: none. The struct
// stays valid while attached.
void con_attach_screen(const key_wait_screen* screen);
