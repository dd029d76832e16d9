#pragma once
// Turns the bytes of standard input into key presses, one byte at a time.
//
// From a pipe or a file every byte is a key as it stands. From a terminal:
//   127 and 8            Backspace (8)
//   0 (Ctrl-@)           the special key 3, as the PC keyboard gives it
//   ESC alone            Esc (27), once no byte has followed for a moment (timeout())
//   ESC [ ... final      CSI: A B C D H F P Q R S, or n ~ (see key_decoder.cpp)
//   ESC O ... final      SS3: the same letters, and the keypad in application mode
//   ESC [ [ A..E         F1 to F5 of the Linux console
//   ESC then other byte  Esc, then that byte as a key of its own
// A cursor or function key is one special key (key_event.h). An escape sequence
// we do not know is swallowed whole. Both sources: CR and LF are Enter (13), and
// the LF of a CR LF pair counts for nothing.
#include <cstdint>
#include "platform/console/key_event.h"

// The key presses one byte (or a timeout) completes: none, one, or two.
struct decoded_keys {
    key_event key[2] = {};
    int count = 0;

    constexpr void push(const key_event& k)
    {
        if (count < 2)
            key[count++] = k;
    }
};

class key_decoder {
public:
    constexpr explicit key_decoder(bool terminal) : terminal_(terminal) {}

    decoded_keys feed(uint8_t byte);
    // Nothing followed in time: an Esc waiting on its own is a lone Esc.
    decoded_keys timeout();
    // True while the bytes so far may be the start of an escape sequence.
    bool waiting() const { return state_ != state::ground; }
    bool terminal() const { return terminal_; }

private:
    enum class state : uint8_t { ground, escape, csi, ss3, linux_function };

    decoded_keys ground(uint8_t byte);
    decoded_keys finish_sequence(uint8_t final_byte);

    bool terminal_;
    bool after_cr_ = false;
    state state_ = state::ground;
    bool sequence_has_bytes_ = false;  // anything read after "ESC [" or "ESC O"
    bool in_second_parameter_ = false;
    int first_parameter_ = 0;
};
