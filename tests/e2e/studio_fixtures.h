#pragma once
// What the studio's end-to-end tests share: fenpix serve started on a folder of
// the samples, its address and token read from the line it prints, and a plain
// HTTP client that asks it as the page (or a stranger) would.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "e2e/fenpix_fixtures.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"

class studio_server {
public:
    // Starts the server on dir/`folder`; ok() says whether it printed its address.
    explicit studio_server(const temp_dir& dir, const std::string& folder = "game",
                           const std::vector<std::string>& more = {})
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        std::vector<std::string> args = {FENPIX_BINARY, "serve", folder, "--no-open"};
        args.insert(args.end(), more.begin(), more.end());
        spawn_fds fds;
        fds.out = out[1];
        child_.pid = spawn(args, dir.root(), environment_with({{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}), fds);
        ::close(out[1]);
        std::string line;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < give_up) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char buffer[256];
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            line.append(buffer, static_cast<size_t>(got));
        }
        ::close(out[0]);
        line_ = line.substr(0, line.find('\n'));
        const std::string start = "http://127.0.0.1:";
        const size_t token_at = line_.find("/?token=");
        if (line_.rfind(start, 0) != 0 || token_at == std::string::npos)
            return;
        port_ = std::stoi(line_.substr(start.size(), token_at - start.size()));
        token_ = line_.substr(token_at + 8);
    }

    bool ok() const { return port_ > 0 && token_.size() == 32; }
    int port() const { return port_; }
    const std::string& token() const { return token_; }
    const std::string& line() const { return line_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string origin() const { return "http://" + host(); }
    spawned_child& child() { return child_; }

    // A client of the server; `page`: with the token and the page's Origin.
    std::unique_ptr<httplib::Client> client() const
    {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
        c->set_read_timeout(10, 0);
        c->set_keep_alive(false);
        return c;
    }
    httplib::Headers page_headers() const { return {{"X-Fenpix-Token", token_}, {"Origin", origin()}}; }

    httplib::Result get(const std::string& path) const { return client()->Get(path, page_headers()); }
    httplib::Result post(const std::string& path, const std::string& body, const char* type = "application/json") const
    {
        return client()->Post(path, page_headers(), body, type);
    }

    // The object /api/files gives for `rel`, or null.
    nlohmann::json file_entry(const std::string& rel) const
    {
        const httplib::Result r = get("/api/files");
        if (!r || r->status != 200)
            return nullptr;
        const nlohmann::json listed = nlohmann::json::parse(r->body);
        for (const nlohmann::json& f : listed["files"])
            if (f.value("rel", "") == rel)
                return f;
        return nullptr;
    }
    std::string version_of(const std::string& rel) const
    {
        const nlohmann::json f = file_entry(rel);
        return f.is_object() && f.contains("version") ? f["version"].get<std::string>() : std::string();
    }

private:
    spawned_child child_;
    int port_ = 0;
    std::string token_;
    std::string line_;
};

// A folder `game` of the samples in a fresh temp_dir.
class Studio : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(make_samples(dir, {"game"}).status, 0);
        server = std::make_unique<studio_server>(dir);
        ASSERT_TRUE(server->ok()) << "fenpix serve printed: " << server->line();
    }
    std::string game(const std::string& name) const { return "game/" + name; }

    temp_dir dir;
    std::unique_ptr<studio_server> server;
};
