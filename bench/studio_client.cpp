// studio_client PORT TOKEN list|pictures|strips JOBS: times a running fenpix
// serve (tools/bench_studio.sh). `list`: one GET /api/files, as the page's first
// request. `pictures`: the file list (not timed), then every picture of every
// file as /api/picture gives it, on JOBS connections at once. `strips`: the same
// pictures as the thumbnail grid asks for them, each file's in runs of one
// /api/strip (cut where a strip would pass 16,384 rows or 16 Mpixels), a picture
// larger than a strip on its own from /api/picture. Prints the seconds, the
// pictures fetched (answers for `list`) and the answers that were not 200;
// `list` then the seconds its JSON took to parse.
#include <httplib.h>
#include <algorithm>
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

// A run of a file's pictures as the page asks for it: one strip, or one
// picture too large for a strip of its own. Pictures of no pixels take no rows;
// a run of only those is not asked for.
struct run {
    int from = 1, count = 0;
    bool single = false;
    size_t rows = 0;
};

std::vector<run> strip_runs(const nlohmann::json& pictures)
{
    constexpr size_t most_rows = 16384, most_pixels = 16u * 1024 * 1024;
    std::vector<run> runs;
    run open;
    size_t width = 0, rows = 0;
    for (const nlohmann::json& p : pictures) {
        const int n = p["number"].get<int>();
        const auto w = p["width"].get<size_t>();
        const size_t h = w == 0 ? 0 : p["height"].get<size_t>();
        if (h > most_rows || w * h > most_pixels) {
            if (open.rows > 0)
                runs.push_back(open);
            runs.push_back({n, 1, true, h});
            open = {n + 1, 0, false, 0};
            width = rows = 0;
            continue;
        }
        if (rows + h > most_rows || std::max(width, w) * (rows + h) > most_pixels) {
            runs.push_back(open);
            open = {n, 0, false, 0};
            width = rows = 0;
        }
        if (open.count == 0)
            open.from = n;
        ++open.count;
        if (h > 0)
            width = std::max(width, w);
        rows += h;
        open.rows = rows;
    }
    if (open.rows > 0)
        runs.push_back(open);
    return runs;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: studio_client PORT TOKEN list|pictures|strips JOBS\n");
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
    // The list has reached the client: fenpix ls --json's time, its measure, is
    // the same JSON text made and written, with no parse. The parse here (this
    // JSON library's, several times slower than a browser's) is said apart.
    const double received = seconds();
    const nlohmann::json files = nlohmann::json::parse(listed->body)["files"];
    if (mode == "list") {
        std::printf("%.4f %zu 0 %.4f\n", received, files.size(), seconds() - received);
        return 0;
    }
    std::vector<std::string> paths;
    size_t pictures = 0;
    for (const nlohmann::json& f : files) {
        if (!f.contains("pictures"))
            continue;
        const std::string file = encoded(f["rel"].get<std::string>());
        pictures += f["pictures"].size();
        if (mode == "strips") {
            for (const run& r : strip_runs(f["pictures"]))
                paths.push_back(r.single ? "/api/picture?file=" + file + "&n=" + std::to_string(r.from)
                                         : "/api/strip?file=" + file + "&from=" + std::to_string(r.from) +
                                               "&count=" + std::to_string(r.count));
            continue;
        }
        for (const nlohmann::json& p : f["pictures"])
            paths.push_back("/api/picture?file=" + file + "&n=" + std::to_string(p["number"].get<int>()));
    }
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
    std::printf("%.4f %zu %zu\n", seconds(), pictures, failed.load());
    return failed ? 1 : 0;
}
