// The page's own files, built into the program, at /NAME (/ is index.html).
#include "fenpix/studio.h"
#include "fenpix/studio_assets.h"

// Answers the page's own requests from files built into the program and turns a token in the
// address into a cookie. A request for / with token= is checked first and redirected; without it,
// index.html is sent. Other names go through an exact, case-sensitive lookup in the asset table,
// and the name's ending decides the content type. The bytes are sent from that table, so no file
// on disk is touched.
const studio_asset* find_studio_asset(std::string_view name)
{
    for (size_t i = 0; i < studio_asset_count; ++i)
        if (name == studio_assets[i].name)
            return &studio_assets[i];
    return nullptr;
}

const char* content_type_of(std::string_view name)
{
    static const std::pair<std::string_view, const char*> types[] = {
        {".html", "text/html; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
        {".json", "application/json"}, {".png", "image/png"}, {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"}, {".txt", "text/plain; charset=utf-8"}, {".woff2", "font/woff2"},
    };
    // The name must be longer than the extension, which also keeps the subtraction from wrapping
    // below zero. For "app.mjs" the last three characters are "mjs", so .js does not match and
    // .mjs does.
    for (const auto& [extension, type] : types)
        if (name.size() > extension.size() && name.substr(name.size() - extension.size()) == extension)
            return type;
    return "application/octet-stream";
}

void add_page_routes(studio& s, httplib::Server& server)
{
    server.Get("/", [&s](const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("token")) {
            if (!token_matches(s, req.get_param_value("token"))) {
                send_error(res, 403, "not this server's token: open the address fenpix serve printed");
                return;
            }
            res.set_header("Set-Cookie", "fenpix_token=" + s.token + "; HttpOnly; SameSite=Strict; Path=/");
            // The redirect to the bare / takes the token out of the address, and the next request
            // brings it as the cookie.
            res.set_header("Location", "/");
            res.set_header("Cache-Control", "no-store");
            res.status = 303;
            return;
        }
        const studio_asset* index = find_studio_asset("index.html");
        if (!index) {
            send_error(res, 404, "no page built into this program");
            return;
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_content(reinterpret_cast<const char*>(index->bytes), index->size, content_type_of(index->name));
    });
    // The pattern allows no slash, so only a single path segment is matched, and its + means the
    // name has at least one character for front() below.
    server.Get(R"(/([A-Za-z0-9_.-]+))", [](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        const studio_asset* asset = find_studio_asset(name);
        if (!asset || name.front() == '.') {
            send_error(res, 404, name + ": no such file of the page");
            return;
        }
        res.set_header("Cache-Control", "no-cache");
        res.set_content(reinterpret_cast<const char*>(asset->bytes), asset->size, content_type_of(asset->name));
    });
}
