// fenpix serve: the studio's server put together. It binds the address asked
// (127.0.0.1 and a free port by default), prints the page's address with its
// token, opens it in a browser when a display is reachable, and answers until
// Ctrl-C or SIGTERM: then it stops taking requests, lets the ones under way end
// (a write is never cut in half) and exits 0.
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include "fenpix/commands.h"
#include "fenpix/serve.h"
#include "fenpix/studio.h"
#include "platform/process/ending_signals.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Threads that answer requests; an event stream holds one for as long as it is open,
// so at most studio_events lets stream at once leaves the rest for the page.
constexpr size_t answering_threads = 24;

bool is_loopback(const std::string& address)
{
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return address == "localhost";
}

bool is_wildcard(const std::string& address)
{
    return address == "0.0.0.0" || address == "::";
}

// The address as a URL's host: [::1] for IPv6.
std::string url_host(const std::string& address)
{
    if (address.find(':') == std::string::npos)
        return address;
    std::string bracketed = "[";
    bracketed.append(address).append("]");
    return bracketed;
}

// Starts xdg-open on the address, with no shell, in a session of its own, its
// output to /dev/null; its end is waited for on a thread of its own.
void open_in_browser(const std::string& url)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return;
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    add_ending_signals(&defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = "xdg-open";
    std::string address = url;
    char* arguments[] = {program.data(), address.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", &actions, &attributes, arguments, environ) == 0)
        std::thread([child] {
            int status = 0;
            ::waitpid(child, &status, 0);
        }).detach();
    else
        complain("could not start xdg-open; open the address above in a browser");
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

// The Host headers a page reached at this address and port sends.
std::vector<std::string> hosts_for(const std::string& bind, int port)
{
    std::string p = ":";
    p.append(std::to_string(port));
    std::vector<std::string> hosts = {url_host(bind) + p};
    if (is_loopback(bind) || is_wildcard(bind))
        for (const char* local : {"127.0.0.1", "localhost", "[::1]"})
            hosts.push_back(std::string(local).append(p));
    return hosts;
}

}  // namespace

int run_serve(const serve_options& options)
{
    std::error_code ec;
    if (!fs::is_directory(options.dir, ec)) {
        complain(options.dir + ": not a folder; fenpix serve shows the game files of a folder");
        return exit_failed;
    }
    char real[PATH_MAX];
    if (::realpath(options.dir.c_str(), real) == nullptr) {
        complain(options.dir + ": cannot be resolved");
        return exit_failed;
    }
    studio s;
    s.root = options.dir;
    s.real_root = real;
    s.token = new_token();
    if (s.token.empty()) {
        complain("the system gave no random bytes for the token; not serving");
        return exit_failed;
    }

    // The ending signals are taken by this thread alone (sigwait below), so no
    // handler cuts a request short; every thread started from here on blocks them.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t ending;
    sigemptyset(&ending);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(answering_threads); };
    server.set_payload_max_length(studio_upload_limit);
    server.set_keep_alive_timeout(2);
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);  // an answer goes in two writes: no waiting on the delayed ACK
    server.set_default_headers({
        {"Content-Security-Policy", "default-src 'self'; img-src 'self' data: blob:; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'self'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
    });
    server.set_pre_routing_handler(
        [&s](const httplib::Request& req, httplib::Response& res) { return check_access(s, req, res); });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty())
            return;
        if (res.status == 413)
            send_error(res, 413, "the upload is larger than 16 MiB, the most a write takes");
        else if (res.status == 404)
            send_error(res, 404, "no such page or request");
        else
            send_error(res, res.status, "request refused (HTTP " + std::to_string(res.status) + ")");
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, const std::exception_ptr&) {
        send_error(res, 500, "the request failed inside the server");
    });
    add_page_routes(s, server);
    add_read_routes(s, server);
    add_write_routes(s, server);
    add_event_route(s, server);
    add_strip_route(s, server);

    int port = options.port;
    if (port == 0)
        port = server.bind_to_any_port(options.bind);
    else if (!server.bind_to_port(options.bind, port))
        port = -1;
    if (port <= 0) {
        std::string where = options.bind;
        if (options.port)
            where.append(":").append(std::to_string(options.port));
        complain("cannot listen on " + where + ": the address is not this machine's, or the port is taken");
        return exit_failed;
    }
    s.hosts = hosts_for(options.bind, port);
    for (const std::string& host : s.hosts)
        s.origins.push_back("http://" + host);
    s.events = std::make_unique<studio_events>(s.real_root, s.cache);
    if (!s.events->start())
        complain("changes on disk will not be seen: inotify is not available");
    else if (const std::string why = s.events->unwatched(); !why.empty())
        complain("changes on disk will not be seen in every folder: " + why);

    const std::string shown_host = is_wildcard(options.bind) ? std::string("127.0.0.1") : url_host(options.bind);
    const std::string url = "http://" + shown_host + ":" + std::to_string(port) + "/?token=" + s.token;
    std::printf("%s\n", url.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "fenpix: serving %s; Ctrl-C stops\n", printable(options.dir).c_str());
    if (!is_loopback(options.bind))
        complain("warning: listening on " + options.bind +
                 ", beyond this machine: anyone who has the address above can read and write the files of " +
                 options.dir);

    std::thread answering([&server] { server.listen_after_bind(); });
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!options.no_open && ((display && *display) || (wayland && *wayland)))
        open_in_browser(url);

    int sig = 0;
    while (sigwait(&ending, &sig) != 0) {
    }
    // No new request is taken; those under way end, a write among them.
    s.events->stop();
    server.stop();
    answering.join();
    { const std::lock_guard<std::mutex> hold(s.writes_lock); }
    std::fprintf(stderr, "fenpix: stopped\n");
    return exit_ok;
}
