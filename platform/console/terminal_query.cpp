#include "platform/console/terminal_query.h"
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace {

constexpr char primary_attributes_question[] = "\x1b[c";
constexpr size_t longest_reply = 64;
// Keys typed while the terminal is asked are kept up to this many bytes; more
// (a paste) end the question, and the rest stays unread for the keys.
constexpr size_t most_kept = 1024;

std::string typed_while_asking;  // the bytes, oldest first
size_t typed_taken = 0;          // how many of them the keys have read

void keep_typed(std::string_view bytes) { typed_while_asking.append(bytes); }

bool write_all(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool input_waiting(int fd, int timeout_ms)
{
    pollfd p{fd, POLLIN, 0};
    int n;
    do
        n = poll(&p, 1, timeout_ms);
    while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLIN);
}

}  // namespace

bool attributes_offer_sixel(std::string_view reply)
{
    if (reply.size() < 4 || reply.substr(0, 3) != "\x1b[?" || reply.back() != 'c')
        return false;
    const std::string_view list = reply.substr(3, reply.size() - 4);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string_view::npos)
            end = list.size();
        if (list.substr(start, end - start) == "4")
            return true;
        start = end + 1;
    }
    return false;
}

bool terminal_answers_sixel(int in_fd, int out_fd, int patience_ms)
{
    if (input_waiting(in_fd, 0))
        return false;
    if (!write_all(out_fd, primary_attributes_question, sizeof primary_attributes_question - 1))
        return false;
    using clock = std::chrono::steady_clock;
    const auto give_up = clock::now() + std::chrono::milliseconds(patience_ms);
    // Bytes that may be the start of the reply. Whatever turns out not to be is
    // a key typed meanwhile, kept in order for the keys (take_keys_typed_while_asking).
    std::string reply;
    const auto not_the_reply = [&reply] {
        keep_typed(reply);
        reply.clear();
    };
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - clock::now()).count();
        if (left <= 0 || typed_while_asking.size() - typed_taken >= most_kept || !input_waiting(in_fd, static_cast<int>(left))) {
            not_the_reply();
            return false;
        }
        // One byte at a time: whatever follows the reply stays for the keys.
        char byte = 0;
        const ssize_t n = read(in_fd, &byte, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            not_the_reply();
            return false;
        }
        if (byte == '\x1b')
            not_the_reply();  // a reply starts here; what came before it was typed
        reply += byte;
        if (reply[0] != '\x1b' || (reply.size() == 2 && byte != '[') || (reply.size() == 3 && byte != '?')) {
            not_the_reply();
            continue;
        }
        if (reply.size() <= 3)
            continue;
        if (byte == 'c')
            return attributes_offer_sixel(reply);
        // Parameters and separators go on; anything else is another sequence, a key's.
        if (((byte < '0' || byte > '9') && byte != ';') || reply.size() > longest_reply)
            not_the_reply();
    }
}

size_t take_keys_typed_while_asking(uint8_t* out, size_t room)
{
    const size_t count = std::min(room, typed_while_asking.size() - typed_taken);
    std::copy_n(typed_while_asking.data() + typed_taken, count, out);
    typed_taken += count;
    if (typed_taken == typed_while_asking.size()) {
        typed_while_asking.clear();
        typed_taken = 0;
    }
    return count;
}
