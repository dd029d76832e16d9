#include "platform/console/key_decoder.h"

namespace {

constexpr decoded_keys extended(int scan_code)
{
    decoded_keys out;
    out.push(special_key(scan_code));
    return out;
}

constexpr decoded_keys single(int code)
{
    decoded_keys out;
    out.push(plain_key(code));
    return out;
}

// CSI n ~, as VT220 and xterm number their editing and function keys.
decoded_keys tilde_key(int n)
{
    switch (n) {
    case 1: case 7: return extended(SCAN_HOME);
    case 2: return extended(SCAN_INS);
    case 3: return extended(SCAN_DEL);
    case 4: case 8: return extended(SCAN_END);
    case 5: return extended(SCAN_PGUP);
    case 6: return extended(SCAN_PGDN);
    default: break;
    }
    if (n >= 11 && n <= 15)  // F1 to F5 (rxvt numbers F1 to F4 here too)
        return extended(SCAN_F1 + n - 11);
    if (n >= 17 && n <= 21)  // F6 to F10; 16 is skipped
        return extended(SCAN_F1 + 5 + n - 17);
    return {};
}

}  // namespace

decoded_keys key_decoder::feed(uint8_t byte)
{
    switch (state_) {
    case state::ground:
        return ground(byte);

    case state::escape: {
        if (byte == '[' || byte == 'O') {
            state_ = byte == '[' ? state::csi : state::ss3;
            sequence_has_bytes_ = false;
            in_second_parameter_ = false;
            first_parameter_ = 0;
            return {};
        }
        // Esc typed just before another key (or Alt with a key): both count.
        state_ = state::ground;
        decoded_keys out = single(KEY_ESC);
        const decoded_keys next = ground(byte);
        for (int i = 0; i < next.count; ++i)
            out.push(next.key[i]);
        return out;
    }

    case state::linux_function:
        state_ = state::ground;
        if (byte >= 'A' && byte <= 'E')
            return extended(SCAN_F1 + byte - 'A');
        return {};

    case state::csi:
    case state::ss3:
        if (state_ == state::csi && !sequence_has_bytes_ && byte == '[') {
            state_ = state::linux_function;
            return {};
        }
        sequence_has_bytes_ = true;
        if (byte >= '0' && byte <= '9') {
            // Only the first number names the key; what follows it is modifiers.
            if (!in_second_parameter_ && first_parameter_ < 1000)
                first_parameter_ = first_parameter_ * 10 + (byte - '0');
            return {};
        }
        if (byte >= 0x20 && byte <= 0x3F) {  // separators, prefixes, intermediates
            if (byte >= 0x3A)
                in_second_parameter_ = true;
            return {};
        }
        if (byte >= 0x40 && byte <= 0x7E)
            return finish_sequence(byte);
        // No sequence holds this byte: drop the broken one, read the byte as a key.
        state_ = state::ground;
        return ground(byte);
    }
    return {};
}

decoded_keys key_decoder::finish_sequence(uint8_t final_byte)
{
    const bool csi = state_ == state::csi;
    state_ = state::ground;
    switch (final_byte) {
    case 'A': return extended(SCAN_UP);
    case 'B': return extended(SCAN_DOWN);
    case 'C': return extended(SCAN_RIGHT);
    case 'D': return extended(SCAN_LEFT);
    case 'H': return extended(SCAN_HOME);
    case 'F': return extended(SCAN_END);
    case 'P': case 'Q': case 'R': case 'S':
        return extended(SCAN_F1 + final_byte - 'P');
    default: break;
    }
    if (csi)
        return final_byte == '~' ? tilde_key(first_parameter_) : decoded_keys{};
    // The keypad of a terminal left in application mode.
    if (final_byte == 'M')
        return single(13);
    if (final_byte == 'X')
        return single('=');
    if (final_byte >= 'j' && final_byte <= 'y')
        return single("*+,-./0123456789"[final_byte - 'j']);
    return {};
}

decoded_keys key_decoder::ground(uint8_t byte)
{
    const bool after_cr = after_cr_;
    after_cr_ = false;
    if (byte == '\r') {
        after_cr_ = true;
        return single(13);
    }
    if (byte == '\n')
        return after_cr ? decoded_keys{} : single(13);
    if (!terminal_)
        return single(byte);
    switch (byte) {
    case 27:
        state_ = state::escape;
        return {};
    case 127:
    case 8:
        return single(8);
    case 0:  // Ctrl-@, which the PC keyboard reports as an extended key
        return extended(3);
    default:
        return single(byte);
    }
}

decoded_keys key_decoder::timeout()
{
    decoded_keys out;
    if (state_ == state::escape) {
        out.push(plain_key(KEY_ESC));
    } else if ((state_ == state::csi || state_ == state::ss3) && !sequence_has_bytes_) {
        // Esc, then '[' or 'O' typed by hand: nothing has made it a sequence yet.
        out.push(plain_key(KEY_ESC));
        out.push(plain_key(state_ == state::csi ? '[' : 'O'));
    }
    // A sequence cut off further in is swallowed.
    state_ = state::ground;
    return out;
}
