// Who may ask the studio anything: the Host it was reached by (no DNS
// rebinding), the token of the printed address (then a cookie), and on every
// write an Origin of the page itself.
#include <sys/random.h>
#include <cerrno>
#include <cstdio>
#include "fenpix/studio.h"

namespace {

// Compares without stopping at the first byte that differs.
bool same_secret(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char differ = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differ = static_cast<unsigned char>(differ | (a[i] ^ b[i]));
    return differ == 0;
}

// The value of cookie `name` in a Cookie header, or empty.
std::string cookie_value(const std::string& header, std::string_view name)
{
    size_t at = 0;
    while (at < header.size()) {
        const size_t end = std::min(header.find(';', at), header.size());
        std::string_view pair(header.data() + at, end - at);
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
        at = end + 1;
    }
    return {};
}

bool listed(const std::vector<std::string>& values, const std::string& value)
{
    for (const std::string& v : values)
        if (v == value)
            return true;
    return false;
}

}  // namespace

std::string new_token()
{
    unsigned char random[16];
    size_t got = 0;
    while (got < sizeof random) {
        const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        got += static_cast<size_t>(n);
    }
    std::string hex;
    char two[3];
    for (const unsigned char b : random) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

bool token_matches(const studio& s, std::string_view given)
{
    return !s.token.empty() && same_secret(given, s.token);
}

httplib::Server::HandlerResponse check_access(studio& s, const httplib::Request& req, httplib::Response& res)
{
    using handled = httplib::Server::HandlerResponse;
    if (!listed(s.hosts, req.get_header_value("Host"))) {
        send_error(res, 403, "this server answers only to the address it printed");
        return handled::Handled;
    }
    // The page's own address carries the token once; it sets the cookie (studio_page.cpp).
    if (req.method == "GET" && req.path == "/" && req.has_param("token"))
        return handled::Unhandled;
    const std::string header = req.get_header_value("X-Fenpix-Token");
    const std::string cookie = cookie_value(req.get_header_value("Cookie"), "fenpix_token");
    if (!token_matches(s, header) && !token_matches(s, cookie)) {
        send_error(res, 403, "no token, or not this server's: open the address fenpix serve printed");
        return handled::Handled;
    }
    if (req.method != "GET" && req.method != "HEAD" && !listed(s.origins, req.get_header_value("Origin"))) {
        send_error(res, 403, "a write must come from the studio's own page");
        return handled::Handled;
    }
    return handled::Unhandled;
}

// With its charset named, which also keeps the HTTP library from compressing it:
// it would take brotli at its slowest setting, seconds for the list of a large
// folder, and the answers go to a page on the same machine.
void send_json(httplib::Response& res, const nlohmann::json& body, int status)
{
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void send_error(httplib::Response& res, int status, const std::string& why)
{
    send_json(res, {{"error", why}}, status);
}
