// Keys: standard input through the key decoder, one code at a time, and the
// graphics window's keys while it is open. End of input reads as Esc for good.
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/screen.h"
#include "platform/terminal_mode.h"

namespace {

constexpr int lone_esc_wait_ms = 50;  // a terminal sends a whole sequence at once
constexpr int window_poll_ms = 10;

struct key_input {
    key_decoder decoder{false};
    bool started = false;
    bool at_end = false;
    uint8_t bytes[256] = {};
    size_t next = 0;
    size_t filled = 0;
    int queued[2] = {};  // the second code of a pair waits here
    size_t queue_head = 0;
    size_t queue_count = 0;
};
constinit key_input input{};

void queue(const key_codes& codes)
{
    for (int i = 0; i < codes.count && input.queue_count < 2; ++i)
        input.queued[(input.queue_head + input.queue_count++) % 2] = codes.code[i];
}

int unqueue()
{
    const int code = input.queued[input.queue_head];
    input.queue_head = (input.queue_head + 1) % 2;
    --input.queue_count;
    return code;
}

enum class wait_result { ready, timed_out, ended };

// Waits at most `timeout_ms` (-1: as long as it takes) for standard input and
// reads what has arrived.
wait_result fill(int timeout_ms)
{
    for (;;) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int n = poll(&fd, 1, timeout_ms);
        if (n < 0 && errno == EINTR)
            continue;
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

void start()
{
    if (input.started)
        return;
    input.started = true;
    input.decoder = key_decoder(isatty(STDIN_FILENO) == 1);
}

// The next key code, or -1 at the end of input.
int next_code()
{
    std::fflush(stdout);
    if (input.queue_count > 0)
        return unqueue();  // the second half of a pair: no new wait
    start();
    if (input.decoder.terminal())
        terminal_raw_mode_on();
    const bool window = screen_is_open();
    if (window)
        screen_present_for_key_wait();
    for (;;) {
        if (input.queue_count > 0)
            return unqueue();
        if (input.next < input.filled) {
            queue(input.decoder.feed(input.bytes[input.next++]));
            continue;
        }
        if (input.at_end)
            return -1;
        const bool waiting = input.decoder.waiting();
        if (window && !waiting) {
            const int key = screen_poll_key();
            if (key >= 0)
                return key;
        }
        switch (fill(waiting ? lone_esc_wait_ms : window ? window_poll_ms : -1)) {
        case wait_result::ready:
            break;
        case wait_result::ended:
            input.at_end = true;
            queue(input.decoder.timeout());
            break;
        case wait_result::timed_out:
            if (waiting)
                queue(input.decoder.timeout());
            else
                screen_wait_event(window_poll_ms);
            break;
        }
    }
}

bool is_blank(int code)
{
    return code == ' ' || code == '\t' || code == KEY_ENTER || code == '\v' || code == '\f';
}

}  // namespace

int con_getch()
{
    const int code = next_code();
    return code < 0 ? KEY_ESC : code;
}

boolean con_read_word(char* word, size_t max_chars)
{
    start();
    // A person at a terminal sees the word as it is typed; anywhere else it is
    // printed once, when the line ends, so a transcript reads the same.
    const bool typed = input.decoder.terminal();
    const bool echo = typed && con_output_is_terminal();
    enum class phase { before, in_word, after } at = phase::before;
    size_t n = 0;
    word[0] = '\0';
    for (;;) {
        const int code = next_code();
        if (code < 0)
            break;  // the end of input ends the line too
        if (code == KEY_ESC) {
            word[0] = '\0';
            return FALSE;
        }
        if (code == 0 && (typed || screen_is_open())) {
            next_code();  // a cursor or function key means nothing here
            continue;
        }
        if (code == KEY_ENTER && at != phase::before)
            break;
        if (is_blank(code)) {
            if (at == phase::in_word)
                at = phase::after;  // the rest of the line is dropped
            continue;
        }
        if (at == phase::after)
            continue;
        if (code == KEY_BACKSPACE) {
            if (n == 0)
                continue;
            // A whole UTF-8 character goes, not just its last byte.
            while (n > 1 && (static_cast<unsigned char>(word[n - 1]) & 0xC0) == 0x80)
                --n;
            word[--n] = '\0';
            if (echo)
                con_write("\b \b", 3);
            if (n == 0)
                at = phase::before;
            continue;
        }
        if (code < 32 || code == 127)
            continue;
        at = phase::in_word;
        if (n < max_chars) {
            word[n++] = static_cast<char>(code);
            word[n] = '\0';
            if (echo)
                con_write(&word[n - 1], 1);
        }
    }
    if (n == 0)
        return FALSE;
    if (!echo)
        con_write(word, n);
    return TRUE;
}
