#pragma once
// Work that must happen however the run ends: the terminal out of raw mode,
// the window closed, text mode back.

using exit_hook = void (*)();

// Registers a hook; hooks run newest first. Registering one twice keeps one.
void add_exit_hook(exit_hook hook);
// Removes a hook that is no longer needed (for example when text mode returns).
void remove_exit_hook(exit_hook hook);
// Runs every hook once; later calls do nothing until new hooks are added.
void run_exit_hooks();
