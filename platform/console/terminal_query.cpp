#include "platform/console/terminal_query.h"
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <string>

namespace {

constexpr char primary_attributes_question[] = "\x1b[c";
constexpr size_t longest_reply = 64;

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
    std::string reply;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - clock::now()).count();
        if (left <= 0 || !input_waiting(in_fd, static_cast<int>(left)))
            return false;
        // One byte at a time: whatever follows the reply stays for the keys.
        char byte = 0;
        const ssize_t n = read(in_fd, &byte, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        if (byte == '\x1b') {
            reply.assign(1, byte);  // a reply starts here; anything before it was typed
            continue;
        }
        if (reply.empty())
            continue;
        reply += byte;
        if (reply.size() == 2) {
            if (byte != '[')
                reply.clear();
            continue;
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            if (byte == 'c')
                return attributes_offer_sixel(reply);
            reply.clear();  // another sequence, a key's: not the reply
            continue;
        }
        if (byte < 0x20 || byte > 0x3F || reply.size() > longest_reply)
            reply.clear();
    }
}
