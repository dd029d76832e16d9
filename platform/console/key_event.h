#pragma once
// One key press, from whichever source gave it.
//
// `code` is the key's character as the DOS console gives it (0 to 255; Enter 13,
// Backspace 8, Esc 27). A cursor or function key is one press too: code 0 and its
// PC scan code in `scan`. Every other key has scan 0, a 0 byte from a pipe
// included, which is a key of its own.

constexpr int KEY_ENTER = 13;
constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_ESC = 27;

constexpr int SCAN_F1 = 59;     // F1 to F10 are 59 to 68
constexpr int SCAN_HOME = 71;
constexpr int SCAN_UP = 72;
constexpr int SCAN_PGUP = 73;
constexpr int SCAN_LEFT = 75;
constexpr int SCAN_RIGHT = 77;
constexpr int SCAN_END = 79;
constexpr int SCAN_DOWN = 80;
constexpr int SCAN_PGDN = 81;
constexpr int SCAN_INS = 82;
constexpr int SCAN_DEL = 83;

struct key_event {
    int code = 0;
    int scan = 0;
    // Standard input has ended and nothing else gives keys: reads as Esc.
    bool input_ended = false;

    // A cursor or function key, which no question takes as a character.
    constexpr bool special() const { return scan != 0; }
    constexpr bool operator==(const key_event&) const = default;
};

constexpr key_event plain_key(int code) { return {code, 0, false}; }
constexpr key_event special_key(int scan) { return {0, scan, false}; }
