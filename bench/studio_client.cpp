// studio_client PORT TOKEN list|pictures JOBS: times a running fenpix serve
// (tools/bench_studio.sh). `list`: one GET /api/files, as the page's first
// request. `pictures`: the file list (not timed), then every picture of every
// file as /api/picture gives it, on JOBS connections at once. Prints the
// seconds, the answers counted and the answers that were not 200.
#include <httplib.h>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include <nlohmann/json.hpp>

namespace {

std::string encoded(const std::string& text)
{
    std::string out;
    char hex[4];
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: studio_client PORT TOKEN list|pictures JOBS\n");
        return 2;
    }
    const int port = std::stoi(argv[1]);
    const httplib::Headers headers = {{"X-Fenpix-Token", argv[2]}};
    const std::string mode = argv[3];
    const int jobs = std::max(1, std::stoi(argv[4]));
    httplib::Client first("127.0.0.1", port);
    first.set_read_timeout(120, 0);
    auto start = std::chrono::steady_clock::now();
    const httplib::Result listed = first.Get("/api/files", headers);
    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    if (!listed || listed->status != 200) {
        std::fprintf(stderr, "studio_client: no file list\n");
        return 1;
    }
    const nlohmann::json files = nlohmann::json::parse(listed->body)["files"];
    if (mode == "list") {
        std::printf("%.4f %zu 0\n", seconds(), files.size());
        return 0;
    }
    std::vector<std::string> paths;
    for (const nlohmann::json& f : files)
        if (f.contains("pictures"))
            for (const nlohmann::json& p : f["pictures"])
                paths.push_back("/api/picture?file=" + encoded(f["rel"].get<std::string>()) +
                                "&n=" + std::to_string(p["number"].get<int>()));
    std::atomic<size_t> next{0}, failed{0};
    start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j)
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(60, 0);
            for (size_t i = next++; i < paths.size(); i = next++) {
                const httplib::Result r = client.Get(paths[i], headers);
                if (!r || r->status != 200)
                    ++failed;
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::printf("%.4f %zu %zu\n", seconds(), paths.size(), failed.load());
    return failed ? 1 : 0;
}
