// Keys: standard input through the key decoder, and the graphics window's keys
// while it is open, one key press at a time. The end of standard input reads as
// Esc for good, unless the window is there to go on giving keys.
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include "platform/console/console.h"
#include "platform/console/key_decoder.h"
#include "platform/console/key_wait_screen.h"
#include "platform/console/terminal_mode.h"
#include "platform/console/terminal_query.h"

namespace {

constexpr int lone_esc_wait_ms = 50;  // a terminal sends a whole sequence at once
constexpr int window_poll_ms = 10;
constexpr key_event end_of_input{KEY_ESC, 0, true};

struct key_input {
    key_decoder decoder{false};
    bool opened = false;
    bool at_end = false;
    uint8_t bytes[256] = {};
    size_t next = 0;
    size_t filled = 0;
    key_event queued[2] = {};  // a byte can complete two keys (Esc and the next)
    size_t queue_head = 0;
    size_t queue_count = 0;
    int scan_to_come = 0;      // con_getch's second code of a special key
};
constinit key_input input{};
const key_wait_screen* screen = nullptr;  // attached by the screen that shows

void queue(const decoded_keys& keys)
{
    for (int i = 0; i < keys.count && input.queue_count < 2; ++i)
        input.queued[(input.queue_head + input.queue_count++) % 2] = keys.key[i];
}

key_event unqueue()
{
    const key_event key = input.queued[input.queue_head];
    input.queue_head = (input.queue_head + 1) % 2;
    --input.queue_count;
    return key;
}

enum class wait_result { ready, timed_out, ended };

// Waits at most `timeout_ms` (-1: as long as it takes) for standard input and
// reads what has arrived.
wait_result read_standard_input(int timeout_ms)
{
    for (;;) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int n = poll(&fd, 1, timeout_ms);
        if (n < 0 && errno == EINTR) {
            if (screen && screen->after_signal)
                screen->after_signal();  // a resize redraws the terminal screen
            continue;
        }
        if (n == 0)
            return wait_result::timed_out;
        if (n < 0 || (fd.revents & POLLNVAL))
            return wait_result::ended;
        const ssize_t got = read(STDIN_FILENO, input.bytes, sizeof input.bytes);
        if (got > 0) {
            input.next = 0;
            input.filled = static_cast<size_t>(got);
            return wait_result::ready;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return wait_result::ended;  // the end, or an input that cannot be read
    }
}

// Standard input is decoded as a terminal's keys or as bytes, settled at the first read.
void open_standard_input()
{
    if (input.opened)
        return;
    input.opened = true;
    input.decoder = key_decoder(isatty(STDIN_FILENO) == 1);
}

}  // namespace

void con_attach_screen(const key_wait_screen* attached) { screen = attached; }

key_event con_read_key()
{
    std::fflush(stdout);
    input.scan_to_come = 0;  // a new key press: half of an old one is not read now
    if (input.queue_count > 0)
        return unqueue();  // a key completed with the one before: no new wait
    open_standard_input();
    if (input.decoder.terminal())
        terminal_raw_mode_on();
    const key_wait_screen* const shown = screen;
    if (shown && shown->present)
        shown->present();
    const bool window = shown && shown->poll_key && shown->wait_event;
    for (;;) {
        if (input.queue_count > 0)
            return unqueue();
        if (input.next < input.filled) {
            queue(input.decoder.feed(input.bytes[input.next++]));
            continue;
        }
        // Typed while the terminal was asked what it can show: read first.
        if (const size_t kept = take_keys_typed_while_asking(input.bytes, sizeof input.bytes)) {
            input.next = 0;
            input.filled = kept;
            continue;
        }
        const bool waiting = input.decoder.waiting();
        if (window && !waiting) {
            key_event key;
            if (shown->poll_key(&key))
                return key;
        }
        if (input.at_end) {
            if (!window)
                return end_of_input;
            shown->wait_event(window_poll_ms);  // standard input is done; the window goes on
            continue;
        }
        switch (read_standard_input(waiting ? lone_esc_wait_ms : window ? window_poll_ms : -1)) {
        case wait_result::ready:
            break;
        case wait_result::ended:
            input.at_end = true;
            queue(input.decoder.timeout());
            break;
        case wait_result::timed_out:
            if (waiting)
                queue(input.decoder.timeout());
            else if (window)
                shown->wait_event(window_poll_ms);
            break;
        }
    }
}

int con_getch()
{
    if (input.scan_to_come != 0) {
        const int scan = input.scan_to_come;
        input.scan_to_come = 0;
        return scan;
    }
    const key_event key = con_read_key();
    input.scan_to_come = key.scan;
    return key.code;
}

boolean con_input_is_terminal()
{
    open_standard_input();
    return as_boolean(input.decoder.terminal());
}
