#pragma once
// Turns the bytes of standard input into PC key codes, one byte at a time.
//
// From a pipe or a file every byte is a key as it stands. From a terminal:
//   127 and 8            Backspace (8)
//   0 (Ctrl-@)           0, 3 as the PC keyboard gives it
//   ESC alone            Esc (27), once no byte has followed for a moment (timeout())
//   ESC [ ... final      CSI: A B C D H F P Q R S, or n ~ (see key_decoder.cpp)
//   ESC O ... final      SS3: the same letters, and the keypad in application mode
//   ESC [ [ A..E         F1 to F5 of the Linux console
//   ESC then other byte  Esc, then that byte as a key of its own
// Cursor and function keys come out as 0 followed by the scan code. An escape
// sequence we do not know is swallowed whole. Both sources: CR and LF are
// Enter (13), and the LF of a CR LF pair counts for nothing.
#include <cstdint>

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

// The codes one byte (or a timeout) completes: none, one, or two.
struct key_codes {
    int code[2] = {0, 0};
    int count = 0;

    constexpr void push(int value)
    {
        if (count < 2)
            code[count++] = value;
    }
};

class key_decoder {
public:
    constexpr explicit key_decoder(bool terminal) : terminal_(terminal) {}

    key_codes feed(uint8_t byte);
    // Nothing followed in time: an Esc waiting on its own is a lone Esc.
    key_codes timeout();
    // True while the bytes so far may be the start of an escape sequence.
    bool waiting() const { return state_ != state::ground; }
    bool terminal() const { return terminal_; }

private:
    enum class state : uint8_t { ground, escape, csi, ss3, linux_function };

    key_codes ground(uint8_t byte);
    key_codes finish_sequence(uint8_t final_byte);

    bool terminal_;
    bool after_cr_ = false;
    state state_ = state::ground;
    bool sequence_has_bytes_ = false;  // anything read after "ESC [" or "ESC O"
    bool in_second_parameter_ = false;
    int first_parameter_ = 0;
};
