// fenpix serve against strangers: no token, a wrong one, a foreign Host, a write
// from a foreign Origin, names that lead out of the folder or to files that are
// no game file's, an upload past the limit. Each is refused and nothing is read
// or written.
#include <sys/stat.h>
#include <filesystem>
#include <functional>
#include "e2e/studio_fixtures.h"

namespace fs = std::filesystem;

namespace {

// Every file under the folder with its bytes, to show a refusal wrote nothing.
std::map<std::string, std::vector<uint8_t>> everything_in(const std::string& folder)
{
    // Keyed by path, so comparing two of these maps catches a file added, removed or renamed as
    // well as one whose bytes changed.
    std::map<std::string, std::vector<uint8_t>> all;
    // Linked folders are not entered, and linked files are skipped because is_regular_file() looks
    // through a link. Files outside the folder are thus not in the map and must be compared
    // separately.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && !e.is_symlink())
            all[e.path().string()] = file_bytes(e.path().string());
    return all;
}

// Requests go through the bare client with just the headers an attempt lists, not through get(),
// which would add the right token.
TEST_F(Studio, WithoutTheRightTokenNothingIsAnswered)
{
    struct attempt {
        const char* what;
        httplib::Headers headers;
        std::string path;
    };
    const std::string wrong(32, '0');
    // Near misses matter most here: the wrong token is as long as the real one, substr(1) leaves
    // 31 of its 32 characters, and the cookie named other carries the full value under a name that
    // must not count.
    const std::vector<attempt> attempts = {
        {"no token, the file list", {}, "/api/files"},
        {"no token, a picture", {}, "/api/picture?file=SAMPLE.CIF&n=1"},
        {"no token, a strip", {}, "/api/strip?file=SAMPLE.CIF"},
        {"a wrong token, a strip", {{"X-Fenpix-Token", wrong}}, "/api/strip?file=SAMPLE.CIF&from=1&count=6"},
        {"no token, the page", {}, "/"},
        {"no token, a page file", {}, "/index.html"},
        {"no token, the events", {}, "/api/events"},
        {"a wrong token in the header", {{"X-Fenpix-Token", wrong}}, "/api/files"},
        {"a wrong token in the cookie", {{"Cookie", "fenpix_token=" + wrong}}, "/api/picture?file=SAMPLE.CIF&n=1"},
        {"a token one digit short", {{"X-Fenpix-Token", server->token().substr(1)}}, "/api/files"},
        {"a wrong token in the address", {}, "/?token=" + wrong},
        {"the token under another cookie's name", {{"Cookie", "other=" + server->token()}}, "/api/files"},
    };
    for (const attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        const httplib::Result r = server->client()->Get(a.path, a.headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403);
        EXPECT_EQ(r->body.find("SAMPLE"), std::string::npos);
        // A wrong token in the address must not earn the cookie that the right one gets.
        EXPECT_FALSE(r->has_header("Set-Cookie"));
    }
}

// Follows a first visit: the printed address carries the token, the answer moves it into a cookie
// and redirects to an address without it, and the cookie alone then opens the page. The client
// does not follow redirects by itself, so the 303 can be looked at.
TEST_F(Studio, TheTokenInTheAddressSetsAStrictCookie)
{
    const httplib::Result r = server->client()->Get("/?token=" + server->token());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 303);
    EXPECT_EQ(r->get_header_value("Location"), "/");
    // Compared whole, so a lost attribute fails: HttpOnly keeps scripts from reading the cookie,
    // SameSite=Strict keeps it out of requests that other sites start.
    EXPECT_EQ(r->get_header_value("Set-Cookie"),
              "fenpix_token=" + server->token() + "; HttpOnly; SameSite=Strict; Path=/");
    const httplib::Result page = server->client()->Get("/", {{"Cookie", "fenpix_token=" + server->token()}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->get_header_value("Content-Security-Policy").rfind("default-src 'self'", 0), 0u);
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
}

TEST_F(Studio, AForeignHostIsRefused)
{
    for (const std::string& host : {"evil.example:" + std::to_string(server->port()), std::string("127.0.0.1"),
                                   "127.0.0.1:" + std::to_string(server->port() + 1), std::string("")}) {
        SCOPED_TRACE(host);
        httplib::Headers headers = {{"X-Fenpix-Token", server->token()}};
        // The client fills in a correct Host when the headers hold none, so the empty case sends a
        // blank value instead of leaving the header out.
        if (!host.empty())
            headers.emplace("Host", host);
        else
            headers.emplace("Host", " ");
        const httplib::Result r = server->client()->Get("/api/files", headers);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403);
        EXPECT_EQ(r->body.find("SAMPLE"), std::string::npos);
    }
}

// The token is right and the version current, which leaves the Origin as the reason for the 403.
TEST_F(Studio, AWriteFromAForeignOriginWritesNothing)
{
    const std::string version = server->version_of("SAMPLE.CIF");
    ASSERT_FALSE(version.empty());
    const auto before = everything_in(dir.path("game"));
    const std::string body =
        R"({"file": "SAMPLE.CIF", "n": 1, "x_offset": 7, "y_offset": 7, "version": ")" + version + R"("})";
    // Browsers send the word null for pages without an origin of their own, such as sandboxed
    // frames. The empty string stands for no Origin header at all, which must not pass for a write
    // either.
    for (const char* origin : {"http://evil.example", "null", "", "http://localhost:1"}) {
        SCOPED_TRACE(origin);
        httplib::Headers headers = {{"X-Fenpix-Token", server->token()}};
        if (*origin)
            headers.emplace("Origin", origin);
        const httplib::Result r = server->client()->Post("/api/offsets", headers, body, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403);
    }
    EXPECT_EQ(everything_in(dir.path("game")), before);
}

// Two refusals are told apart: 400 for a name that is malformed in itself, 404 for a well-formed
// one that ends at no game file of this folder, links included.
TEST_F(Studio, NamesOutOfTheFolderOrOfNoGameFileAreRefused)
{
    // Outside the folder: a game file, and a folder holding one, each reached by a link.
    ASSERT_EQ(make_samples(dir, {"outside"}).status, 0);
    fs::create_symlink(dir.path("outside/SAMPLE.CIF"), dir.path("game/LINKED.CIF"));
    fs::create_symlink(dir.path("outside"), dir.path("game/away"));
    fs::create_symlink(dir.path("outside/MAP.PAL"), dir.path("game/LINKED.PAL"));
    dir.write_text("game/notes.txt", "not a picture");
    dir.write_text("game/sub/x.txt", "x");
    const auto before = everything_in(dir.path("game"));
    const std::string version = server->version_of("SAMPLE.CIF");
    struct name_case {
        const char* what;
        std::string query;  // as sent, already encoded
        int status;
    };
    // %252e decodes once to the text %2e, not to a dot, and is refused all the same. In the
    // absolute game file, substr(1) drops the path's leading slash because %2F already stands for
    // it.
    const std::vector<name_case> cases = {
        {"..", "..%2Foutside%2FSAMPLE.CIF", 400},
        {"plain ..", "../outside/SAMPLE.CIF", 400},
        {"%2e%2e", "%2e%2e%2foutside%2fSAMPLE.CIF", 400},
        {"..%2f", "..%2fSAMPLE.CIF", 400},
        {"double-encoded", "%252e%252e%252foutside%252fSAMPLE.CIF", 400},
        {"backslash", "..%5Coutside%5CSAMPLE.CIF", 400},
        {"backslash inside", "sub%5CSAMPLE.CIF", 400},
        {"absolute", "%2Fetc%2Fpasswd", 400},
        {"absolute game file", "%2F" + dir.path("outside/SAMPLE.CIF").substr(1), 400},
        {"a dot", ".%2FSAMPLE.CIF", 400},
        {"an empty part", "sub%2F%2FSAMPLE.CIF", 400},
        {"a control byte", "SAMPLE%0A.CIF", 400},
        {"nothing", "", 400},
        {"a link to a file outside", "LINKED.CIF", 404},
        {"a link to a folder outside", "away%2FSAMPLE.CIF", 404},
        {"a link to a palette outside", "LINKED.PAL", 404},
        {"no game file", "notes.txt", 404},
        {"a backup", "SAMPLE.CIF.bak", 404},
        {"no such file", "NONE.CIF", 404},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name is tried both as the file and as the palette; with palette= the file is the
        // good SAMPLE.CIF, so the status must come from the palette's name.
        for (const std::string& path : {"/api/picture?n=1&file=" + c.query, "/api/pixels?n=1&file=" + c.query,
                                       "/api/palette?file=" + c.query, "/api/picture?file=SAMPLE.CIF&n=1&palette=" + c.query,
                                       "/api/strip?from=1&count=1&file=" + c.query,
                                       "/api/strip?file=SAMPLE.CIF&palette=" + c.query}) {
            SCOPED_TRACE(path);
            if (c.query.empty() && path.find("palette=") != std::string::npos)
                continue;  // an empty palette= asks for none
            const httplib::Result r = server->get(path);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, c.status);
            EXPECT_EQ(r->get_header_value("Content-Type"), "application/json; charset=utf-8");
        }
        const httplib::Result write = server->post("/api/replace?n=1&version=" + version + "&file=" + c.query,
                                                   std::string(100, 'x'), "application/octet-stream");
        ASSERT_TRUE(write);
        EXPECT_EQ(write->status, c.status);
        // JSON carries the text as it stands, percent signs included, so ..%2fSAMPLE.CIF is an odd
        // file name here rather than a path. Either refusal is therefore accepted.
        const httplib::Result offsets = server->post(
            "/api/offsets", nlohmann::json{{"file", c.query}, {"n", 1}, {"x_offset", 1}, {"y_offset", 1}, {"version", version}}.dump());
        ASSERT_TRUE(offsets);
        EXPECT_TRUE(offsets->status == 400 || offsets->status == 404) << offsets->status;
    }
    EXPECT_EQ(everything_in(dir.path("game")), before);
    // The map leaves out what the links point to, so the outside file is checked here. Both copies
    // came from make_samples, and the line above showed that the one in game is unchanged.
    EXPECT_EQ(file_bytes(dir.path("outside/SAMPLE.CIF")), file_bytes(dir.path("game/SAMPLE.CIF")));
}

// A server that keeps what it read could go on using a path it checked earlier. The swap falls
// between two requests for the same address, so the path has to be checked again on the later one.
TEST_F(Studio, ALinkSwappedInAfterAFirstRequestIsNotFollowedOutOfTheFolder)
{
    // Each case in a folder of its own: a picture read once (and kept), then its
    // file, its folder or the palette beside it made a link to the same outside.
    ASSERT_EQ(make_samples(dir, {"outside"}).status, 0);
    for (const char* folder : {"file", "folder", "palette"}) {
        fs::create_directories(dir.path("game/" + std::string(folder)));
        fs::copy_file(dir.path("game/SAMPLE.CIF"), dir.path("game/" + std::string(folder) + "/SAMPLE.CIF"));
    }
    fs::copy_file(dir.path("game/MAP.PAL"), dir.path("game/palette/MAP.PAL"));
    struct swap_case {
        const char* what;
        std::string rel;
        std::function<void()> swap;
        // gone: no entry for the name; refused: an entry with an error but no version or pictures;
        // as_before: an entry that still has its version.
        enum { gone, refused, as_before } listed;  // in the file list after the swap
    };
    const std::vector<swap_case> cases = {
        {"the file", "file/SAMPLE.CIF",
         [&] {
             fs::remove(dir.path("game/file/SAMPLE.CIF"));
             fs::create_symlink(dir.path("outside/SAMPLE.CIF"), dir.path("game/file/SAMPLE.CIF"));
         },
         swap_case::refused},
        {"its folder", "folder/SAMPLE.CIF",
         [&] {
             // The outside folder holds a SAMPLE.CIF too, so folder/SAMPLE.CIF would still open
             // through the link. The 404 below cannot come from a missing file.
             fs::rename(dir.path("game/folder"), dir.path("game/folder.old"));
             fs::create_symlink(dir.path("outside"), dir.path("game/folder"));
         },
         swap_case::gone},
        {"the palette beside it", "palette/SAMPLE.CIF",
         [&] {
             // The picture file itself is untouched, so its list entry stays, but drawing it needs
             // the palette beside it and must fail.
             fs::remove(dir.path("game/palette/MAP.PAL"));
             fs::create_symlink(dir.path("outside/MAP.PAL"), dir.path("game/palette/MAP.PAL"));
         },
         swap_case::as_before},
    };
    for (const swap_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string picture = "/api/picture?file=" + c.rel + "&n=1";
        for (int i = 0; i < 2; ++i) {
            const httplib::Result first = server->get(picture);
            ASSERT_TRUE(first);
            ASSERT_EQ(first->status, 200) << first->body;
        }
        ASSERT_FALSE(server->version_of(c.rel).empty());
        c.swap();
        const httplib::Result after = server->get(picture);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->status, 404) << after->body;
        EXPECT_EQ(after->get_header_value("Content-Type"), "application/json; charset=utf-8");
        EXPECT_NE(after->body.find("leads out of the folder"), std::string::npos) << after->body;
        const nlohmann::json entry = server->file_entry(c.rel);
        if (c.listed == swap_case::gone) {
            EXPECT_TRUE(entry.is_null()) << entry.dump();
        } else if (c.listed == swap_case::as_before) {
            EXPECT_TRUE(entry.contains("version")) << entry.dump();
        } else {
            ASSERT_TRUE(entry.is_object());
            EXPECT_FALSE(entry.contains("version")) << entry.dump();
            EXPECT_FALSE(entry.contains("pictures")) << entry.dump();
            EXPECT_NE(entry.value("error", "").find("leads out of the folder"), std::string::npos) << entry.dump();
        }
    }
}

TEST_F(Studio, AnUploadPastTheLimitIsRefusedUnread)
{
    const std::string version = server->version_of("SAMPLE.CIF");
    const auto before = everything_in(dir.path("game"));
    // One byte past 16 MiB: 16,777,217 bytes, the smallest upload that must be refused.
    const std::string huge(16u * 1024 * 1024 + 1, '\x0A');
    const httplib::Result r =
        server->post("/api/replace?file=SAMPLE.CIF&n=1&version=" + version, huge, "application/octet-stream");
    // The client must get a proper answer; a connection dropped in the middle of the upload would
    // leave no result.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_NE(r->body.find("16 MiB"), std::string::npos);
    EXPECT_EQ(everything_in(dir.path("game")), before);
}

}  // namespace
