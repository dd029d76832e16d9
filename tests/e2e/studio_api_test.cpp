// fenpix serve's API as the page and scripts use it: the file list, pictures as
// export writes them, offsets written into exactly their two fields, a replace
// through import's rules with a dry run first, refusals and stale versions that
// write nothing, changes on disk pushed as events, Ctrl-C in the middle of writes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <atomic>
#include <filesystem>
#include <thread>
#include "e2e/studio_fixtures.h"
#include "pictures/colour_match.h"
#include "pictures/png_encoder.h"

namespace fs = std::filesystem;

namespace {

// Converts a response body to the type dir.read gives, so the two compare directly. A char holding
// -1 becomes 255.
std::vector<uint8_t> bytes_of(const std::string& body)
{
    return {body.begin(), body.end()};
}

TEST_F(Studio, TheFileListHoldsWhatLsSaysWithNamesVersionsAndSizes)
{
    const httplib::Result r = server->get("/api/files");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const nlohmann::json listed = nlohmann::json::parse(r->body);
    const run_result ls = fenpix(dir, {"ls", "--json", "game"});
    ASSERT_EQ(ls.status, 0) << ls.err;
    const nlohmann::json by_ls = nlohmann::json::parse(ls.out);
    // The entries are compared by position below, so the counts have to agree first; the API must
    // also keep the order of ls.
    ASSERT_EQ(listed["files"].size(), by_ls.size());
    for (size_t i = 0; i < by_ls.size(); ++i) {
        nlohmann::json f = listed["files"][i];
        SCOPED_TRACE(f.dump());
        const std::string rel = f["rel"];
        EXPECT_EQ(f["size"], fs::file_size(dir.path(game(rel))));
        EXPECT_EQ(f["version"].get<std::string>().size(), 16u);
        // These four keys are what the API adds to an entry. With them taken out of the copy, the
        // rest must equal the ls entry, so a key that is new on one side alone fails here.
        for (const char* added : {"rel", "size", "version", "groups"})
            f.erase(added);
        EXPECT_EQ(f, by_ls[i]);
    }
}

TEST_F(Studio, APictureIsTheFileExportWrites)
{
    // The whole folder is exported once in each format, and the loop then picks single pictures
    // out of the results. The scale of 2 must match the scale in the PNG requests below.
    const run_result exported = fenpix(dir, {"export", "game", "-o", "out", "--scale", "2"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const run_result pcx = fenpix(dir, {"export", "game", "-o", "pcx", "--format", "pcx"});
    ASSERT_EQ(pcx.status, 0) << pcx.err;
    for (const auto& [rel, n] : std::vector<std::pair<std::string, int>>{{"SAMPLE.CIF", 1}, {"SAMPLE.CIF", 6},
                                                                       {"SAMPLE.IMG", 1}, {"TEXTURE.210", 2},
                                                                       {"SCREEN.IMG", 1}}) {
        SCOPED_TRACE(rel + " " + std::to_string(n));
        // Builds the two-digit number in export's file names: 6 gives -06, so the file is
        // out/SAMPLE.CIF-06.png.
        const std::string number = (n < 10 ? "-0" : "-") + std::to_string(n);
        const httplib::Result png = server->get("/api/picture?file=" + rel + "&n=" + std::to_string(n) + "&scale=2");
        ASSERT_TRUE(png);
        ASSERT_EQ(png->status, 200) << png->body;
        EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
        EXPECT_EQ(bytes_of(png->body), dir.read("out/" + rel + number + ".png"));
        const httplib::Result as_pcx = server->get("/api/picture?file=" + rel + "&n=" + std::to_string(n) + "&format=pcx");
        ASSERT_TRUE(as_pcx);
        EXPECT_EQ(bytes_of(as_pcx->body), dir.read("pcx/" + rel + number + ".pcx"));
        // The browser's copy stays good while the file does.
        const std::string etag = png->get_header_value("ETag");
        ASSERT_FALSE(etag.empty());
        // Sends the ETag back with the same query, as a browser does with its stored copy. As the
        // file has not changed, the answer must be 304.
        httplib::Headers again = server->page_headers();
        again.emplace("If-None-Match", etag);
        const httplib::Result cached =
            server->client()->Get("/api/picture?file=" + rel + "&n=" + std::to_string(n) + "&scale=2", again);
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->status, 304);
    }
}

TEST_F(Studio, OffsetsChangeExactlyTheirTwoFields)
{
    // Holds each file's bytes from before its first change. SAMPLE.CIF comes round twice, and
    // try_emplace leaves the first entry alone, so its backup must still be the original after the
    // second change and not the result of the first.
    std::map<std::string, std::vector<uint8_t>> originals;
    for (const auto& [rel, n] : std::vector<std::pair<std::string, int>>{{"SAMPLE.CIF", 1}, {"SAMPLE.CIF", 2},
                                                                       {"SAMPLE.IMG", 1}, {"TEXTURE.210", 3}}) {
        SCOPED_TRACE(rel + " picture " + std::to_string(n));
        const std::vector<uint8_t> before = dir.read(game(rel));
        const nlohmann::json listed_before = server->file_entry(rel);
        const nlohmann::json was = listed_before["pictures"][static_cast<size_t>(n - 1)];
        // Both values move away from what is stored, so a write that changes nothing can't pass.
        const int x = was["x_offset"].get<int>() + 3, y = was["y_offset"].get<int>() - 2;
        const httplib::Result r = server->post(
            "/api/offsets",
            nlohmann::json{{"file", rel}, {"n", n}, {"x_offset", x}, {"y_offset", y}, {"version", listed_before["version"]}}.dump());
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        const std::vector<uint8_t> after = dir.read(game(rel));
        ASSERT_EQ(after.size(), before.size());
        // Counts the bytes that differ. The limits are 1 and 4, two bytes for each field, because
        // a small step may touch just the low byte: 5 to 8 changes one byte, 255 to 258 changes
        // two.
        size_t differ = 0;
        for (size_t i = 0; i < after.size(); ++i)
            differ += after[i] != before[i];
        EXPECT_GT(differ, 0u);
        EXPECT_LE(differ, 4u);
        const nlohmann::json listed_after = server->file_entry(rel);
        EXPECT_EQ(nlohmann::json::parse(r->body)["version"], listed_after["version"]);
        // The expected list is the old one with two values replaced, so a change to another
        // picture or to another key of this one fails too.
        nlohmann::json expected = listed_before["pictures"];
        expected[static_cast<size_t>(n - 1)]["x_offset"] = x;
        expected[static_cast<size_t>(n - 1)]["y_offset"] = y;
        EXPECT_EQ(listed_after["pictures"], expected);
        // The backup is the file as it first was.
        originals.try_emplace(rel, before);
        EXPECT_EQ(dir.read(game(rel + ".bak")), originals[rel]);
    }
}

// Sets the file's modification time back to what it was, as a tool that keeps
// times does.
void keep_mtime(const std::string& path, const struct stat& was)
{
    // utimensat takes the access time first and the modification time second, to the nanosecond.
    // The change time can't be set this way; the system moves it on with each write.
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(Studio, AChangeKeepingSizeAndTimeStillGivesANewVersion)
{
    const std::string path = dir.path(game("SAMPLE.CIF"));
    struct stat was {};
    ASSERT_EQ(::stat(path.c_str(), &was), 0);
    const std::string old_version = server->version_of("SAMPLE.CIF");
    ASSERT_EQ(server->version_of("SAMPLE.CIF"), old_version);  // known again, not read
    std::vector<uint8_t> other = dir.read(game("SAMPLE.CIF"));
    // Flipping one bit of the last byte gives other contents of the same length.
    other.back() ^= 1;
    dir.write(game("SAMPLE.CIF"), other);
    keep_mtime(path, was);
    // Makes sure the set-up worked: if size or time had changed, a new version would prove
    // nothing.
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    ASSERT_EQ(now.st_size, was.st_size);
    ASSERT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    const std::string new_version = server->version_of("SAMPLE.CIF");
    EXPECT_FALSE(new_version.empty());
    EXPECT_NE(new_version, old_version);
    // The old version must be refused with 409, and the other program's bytes must still be in the
    // file afterwards.
    const httplib::Result offsets = server->post(
        "/api/offsets",
        nlohmann::json{{"file", "SAMPLE.CIF"}, {"n", 1}, {"x_offset", 1}, {"y_offset", 1}, {"version", old_version}}.dump());
    ASSERT_TRUE(offsets);
    EXPECT_EQ(offsets->status, 409);
    EXPECT_EQ(dir.read(game("SAMPLE.CIF")), other);
}

TEST_F(Studio, APaletteChangedBesideAPictureIsSeenAtTheNextRequest)
{
    // Each time another set of colours in MAP.PAL, same size, its time set back.
    const std::string palette = dir.path(game("MAP.PAL"));
    struct stat was {};
    ASSERT_EQ(::stat(palette.c_str(), &was), 0);
    struct change {
        const char* what;
        bool renamed;  // written beside and renamed over it, else rewritten in place
    };
    int round = 0;
    for (const change& c : {change{"rewritten in place", false}, change{"renamed over it", true}}) {
        SCOPED_TRACE(c.what);
        const httplib::Result before = server->get("/api/picture?file=SAMPLE.CIF&n=1");
        ASSERT_TRUE(before);
        ASSERT_EQ(before->status, 200) << before->body;
        // Asks twice before the palette changes, so an answer the server may have kept is in place
        // when the colours change under it.
        const httplib::Result again = server->get("/api/picture?file=SAMPLE.CIF&n=1");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->body, before->body);
        std::vector<uint8_t> colours(768);
        ++round;
        // The round shifts the values so that both palettes differ: byte 0 is 13 in the first
        // round and 26 in the second. The modulo keeps them in the 6-bit range.
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(round) * 13) % 64);
        if (c.renamed) {
            dir.write(game("NEW.PAL"), colours);
            // The time is set before the rename, which does not alter it, so the new file has the
            // old modification time from the moment it takes the palette's name.
            keep_mtime(dir.path(game("NEW.PAL")), was);
            fs::rename(dir.path(game("NEW.PAL")), palette);
        } else {
            dir.write(game("MAP.PAL"), colours);
            keep_mtime(palette, was);
        }
        const httplib::Result after = server->get("/api/picture?file=SAMPLE.CIF&n=1");
        ASSERT_TRUE(after);
        ASSERT_EQ(after->status, 200) << after->body;
        EXPECT_NE(after->get_header_value("ETag"), before->get_header_value("ETag"));
        // Clears the export of the round before, so the comparison below can't pick up an old
        // file.
        fs::remove_all(dir.path("out"));
        const run_result exported = fenpix(dir, {"export", "game/SAMPLE.CIF", "-o", "out"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(bytes_of(after->body), dir.read("out/SAMPLE.CIF-01.png"));
    }
}

TEST_F(Studio, AStaleVersionIsRefusedAndTheFileUntouched)
{
    const std::string old_version = server->version_of("SAMPLE.CIF");
    // Another program changes the file after the page read it.
    std::vector<uint8_t> other = dir.read(game("SAMPLE.CIF"));
    // Changes the contents but not the length, so the version is what has to give the change away.
    other.back() ^= 1;
    dir.write(game("SAMPLE.CIF"), other);
    const httplib::Result offsets = server->post(
        "/api/offsets",
        nlohmann::json{{"file", "SAMPLE.CIF"}, {"n", 1}, {"x_offset", 1}, {"y_offset", 1}, {"version", old_version}}.dump());
    ASSERT_TRUE(offsets);
    EXPECT_EQ(offsets->status, 409);
    EXPECT_EQ(nlohmann::json::parse(offsets->body)["error"],
              "SAMPLE.CIF changed on disk since the page read it; reload it");
    // A real PNG of the right size serves as the body, so the refusal below can come from nothing
    // but the stale version.
    const httplib::Result picture = server->get("/api/picture?file=SAMPLE.CIF&n=2");
    ASSERT_TRUE(picture);
    const httplib::Result replace = server->post("/api/replace?file=SAMPLE.CIF&n=2&version=" + old_version,
                                                 picture->body, "image/png");
    ASSERT_TRUE(replace);
    EXPECT_EQ(replace->status, 409);
    const httplib::Result restore =
        server->post("/api/restore", nlohmann::json{{"file", "SAMPLE.CIF"}, {"version", old_version}}.dump());
    ASSERT_TRUE(restore);
    // No backup exists at this point, yet the answer must be 409: the version is judged before a
    // missing backup is reported.
    EXPECT_EQ(restore->status, 409);
    EXPECT_EQ(dir.read(game("SAMPLE.CIF")), other);
    EXPECT_FALSE(dir.exists(game("SAMPLE.CIF.bak")));
}

// Picture 2 of SAMPLE.CIF (64 x 64) with a band of index 7 across it, as a PNG
// in the game palette (its indices are taken as they are).
struct edited_picture {
    std::vector<uint8_t> indices;
    std::vector<uint8_t> png;
};

edited_picture edited_band(const studio_server& server, uint16_t width = 64, uint16_t height = 64)
{
    edited_picture e;
    const httplib::Result pixels = server.get("/api/pixels?file=SAMPLE.CIF&n=2");
    const httplib::Result palette = server.get("/api/palette?file=SAMPLE.CIF");
    // On a failed request both vectors stay empty. Callers must check that png is not empty before
    // they use the result.
    if (!pixels || !palette || pixels->status != 200 || palette->status != 200)
        return e;
    e.indices = bytes_of(pixels->body);
    e.indices.resize(size_t{width} * height, 3);
    for (size_t i = 10u * width; i < 14u * width; ++i)
        e.indices[i] = 7;
    std::array<rgb8, 256> colours{};
    const nlohmann::json c = nlohmann::json::parse(palette->body)["colours"];
    // The colours come from the server, so the PNG carries the same palette the game file is shown
    // with.
    for (size_t i = 0; i < 256; ++i)
        colours[i] = {c[i][0].get<uint8_t>(), c[i][1].get<uint8_t>(), c[i][2].get<uint8_t>()};
    e.png = encode_indexed_png(width, height, e.indices, colours);
    return e;
}

TEST_F(Studio, ADryRunWritesNothingAndAReplaceWritesTheIndicesAndTheBackup)
{
    const std::vector<uint8_t> original = dir.read(game("SAMPLE.CIF"));
    const std::string version = server->version_of("SAMPLE.CIF");
    const edited_picture e = edited_band(*server);
    ASSERT_FALSE(e.png.empty());
    const std::string body(e.png.begin(), e.png.end());

    const httplib::Result dry =
        server->post("/api/replace?file=SAMPLE.CIF&n=2&dry_run=1&version=" + version, body, "image/png");
    // The dry run sends the same version and body as the real replace further down. As it must
    // leave the file alone, that version is still good for the second request.
    ASSERT_TRUE(dry);
    ASSERT_EQ(dry->status, 200) << dry->body;
    const nlohmann::json numbers = nlohmann::json::parse(dry->body);
    ASSERT_TRUE(numbers.contains("matched") && numbers.contains("inexact_mask")) << dry->body;
    EXPECT_EQ(numbers["width"], 64);
    EXPECT_EQ(numbers["height"], 64);
    // The PNG was made with the game's own colours, so no pixel may count as inexact.
    EXPECT_EQ(numbers["inexact_colours"], 0);
    EXPECT_EQ(numbers["inexact_pixels"], 0);
    EXPECT_FALSE(numbers["matched"].get<std::string>().empty());
    // The mask is base64 of one byte per pixel: 4096 bytes round up to 1366 groups of three, each
    // written as four characters, 5464 in all.
    EXPECT_EQ(numbers["inexact_mask"].get<std::string>().size(), (64u * 64 + 2) / 3 * 4);
    EXPECT_EQ(dir.read(game("SAMPLE.CIF")), original);
    EXPECT_FALSE(dir.exists(game("SAMPLE.CIF.bak")));

    const httplib::Result written = server->post("/api/replace?file=SAMPLE.CIF&n=2&version=" + version, body, "image/png");
    ASSERT_TRUE(written);
    ASSERT_EQ(written->status, 200) << written->body;
    const nlohmann::json answer = nlohmann::json::parse(written->body);
    EXPECT_EQ(answer["backup"], "SAMPLE.CIF.bak");
    EXPECT_EQ(dir.read(game("SAMPLE.CIF.bak")), original);
    const httplib::Result pixels = server->get("/api/pixels?file=SAMPLE.CIF&n=2");
    ASSERT_TRUE(pixels);
    EXPECT_EQ(bytes_of(pixels->body), e.indices);
    // The answer's version must match the one in the file list, so the page can make its next
    // change without reading the list again.
    EXPECT_EQ(answer["version"], server->version_of("SAMPLE.CIF"));

    const httplib::Result writes = server->get("/api/writes");
    ASSERT_TRUE(writes);
    const nlohmann::json log = nlohmann::json::parse(writes->body)["writes"];
    // One entry, although two replace requests were sent: the dry run must not be logged as a
    // write.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["file"], "SAMPLE.CIF");
    EXPECT_EQ(log[0]["backup"], "SAMPLE.CIF.bak");

    // And back from the backup.
    const httplib::Result restored = server->post(
        "/api/restore", nlohmann::json{{"file", "SAMPLE.CIF"}, {"version", answer["version"]}}.dump());
    // The restore was sent with the version that the replace returned. The one from before the
    // replace would be stale by now.
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->status, 200) << restored->body;
    EXPECT_EQ(dir.read(game("SAMPLE.CIF")), original);
}

TEST_F(Studio, ARefusalWritesNothing)
{
    const edited_picture small = edited_band(*server, 10, 10);
    ASSERT_FALSE(small.png.empty());
    // The versions are current, so each request gets past the version check and must be refused
    // for its own reason, with 422 and not 409.
    const std::string version_cif = server->version_of("SAMPLE.CIF");
    const std::string version_img = server->version_of("SAMPLE.IMG");
    // One refused request: path and body are sent as they stand, and words must occur somewhere in
    // the error text.
    struct refusal {
        const char* what;
        std::string path;
        std::string body;
        const char* words;  // of import's message
    };
    const std::vector<refusal> refusals = {
        {"another size", "/api/replace?file=SAMPLE.CIF&n=2&version=" + version_cif,
         std::string(small.png.begin(), small.png.end()), "--resize"},
        {"no picture file", "/api/replace?file=SAMPLE.CIF&n=2&version=" + version_cif, "not a picture at all",
         "neither a PNG nor a PCX file"},
        {"append to an IMG file", "/api/append?file=SAMPLE.IMG&version=" + version_img,
         std::string(small.png.begin(), small.png.end()), "--append is for CIF files"},
        {"no such picture", "/api/replace?file=SAMPLE.CIF&n=90&version=" + version_cif,
         std::string(small.png.begin(), small.png.end()), "picture 90"},
    };
    const std::vector<uint8_t> cif = dir.read(game("SAMPLE.CIF"));
    const std::vector<uint8_t> img = dir.read(game("SAMPLE.IMG"));
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        const httplib::Result answer = server->post(r.path, r.body, "image/png");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 422) << answer->body;
        const std::string why = nlohmann::json::parse(answer->body)["error"];
        EXPECT_NE(why.find(r.words), std::string::npos) << why;
        // The message may name the file but must not show the absolute path of the folder it lies
        // in.
        EXPECT_EQ(why.find(dir.root()), std::string::npos) << why;
    }
    // Compared once after all four requests, so a write by any of them shows. A backup would also
    // mean that a write had been started.
    EXPECT_EQ(dir.read(game("SAMPLE.CIF")), cif);
    EXPECT_EQ(dir.read(game("SAMPLE.IMG")), img);
    EXPECT_FALSE(dir.exists(game("SAMPLE.CIF.bak")));
    EXPECT_FALSE(dir.exists(game("SAMPLE.IMG.bak")));
}

TEST_F(Studio, AChangeByAnotherProgramArrivesAsAnEvent)
{
    std::string received;
    // Guards received, which the listening thread appends to while the test thread searches it.
    std::mutex lock;
    std::atomic<bool> done{false};
    std::thread listening([&] {
        auto c = server->client();
        // Ends the request when no data comes for eight seconds, so the join below does not wait
        // forever on a silent stream.
        c->set_read_timeout(8, 0);
        c->Get("/api/events", server->page_headers(), [&](const char* data, size_t length) {
            const std::lock_guard<std::mutex> hold(lock);
            received.append(data, length);
            // Returning false makes the client drop the stream. That happens once the file's name
            // has come in, or at the next data after done is set.
            return !done && received.find("SAMPLE.IMG") == std::string::npos;
        });
    });
    // The stream is open once its first line came.
    ASSERT_TRUE(eventually([&] { const std::lock_guard<std::mutex> hold(lock); return !received.empty(); },
                           std::chrono::seconds(10), std::chrono::milliseconds(20)));
    std::vector<uint8_t> changed = dir.read(game("SAMPLE.IMG"));
    changed.back() ^= 1;
    // Written beside the file and then renamed over it, so the listed file changes in one step and
    // is never seen half written.
    dir.write(game("SAMPLE.IMG.new"), changed);
    fs::rename(dir.path(game("SAMPLE.IMG.new")), dir.path(game("SAMPLE.IMG")));
    // The result is kept and asserted after the join, because destroying a thread that is still
    // joinable ends the whole program.
    const bool arrived = eventually(
        [&] { const std::lock_guard<std::mutex> hold(lock); return received.find("SAMPLE.IMG") != std::string::npos; },
        std::chrono::seconds(8), std::chrono::milliseconds(20));
    done = true;
    listening.join();
    ASSERT_TRUE(arrived) << received;
    // The wanted text is one server-sent event, a name line followed by a data line of JSON. Its
    // version must be the one the file list gives for the changed file.
    EXPECT_NE(received.find("event: changed\ndata: {\"file\":\"SAMPLE.IMG\",\"version\":\"" +
                            server->version_of("SAMPLE.IMG") + "\"}"),
              std::string::npos)
        << received;
}

TEST_F(Studio, CtrlCInTheMiddleOfWritesLeavesNoTemporaryAndExitsZero)
{
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([&, t] {
            // Each thread writes to a file of its own, so the writers don't make each other's
            // versions stale and most requests are real writes.
            const std::string rel = t == 0 ? "SAMPLE.CIF" : t == 1 ? "TEXTURE.210" : "SAMPLE.IMG";
            for (int i = 0; !stop; ++i) {
                const std::string version = server->version_of(rel);
                // An empty version or a missing response is how a writer learns that the server
                // has gone. It ends quietly then, because that is expected after the signal.
                if (version.empty())
                    return;
                const httplib::Result r = server->post(
                    "/api/offsets", nlohmann::json{{"file", rel}, {"n", 1}, {"x_offset", i % 50}, {"y_offset", 1}, {"version", version}}.dump());
                if (!r)
                    return;
                written += r->status == 200;
            }
        });
    // Waits for more than ten finished writes, so the signal reaches a server that is busy with
    // all this traffic and not one still starting up.
    ASSERT_TRUE(eventually([&] { return written > 10; }, std::chrono::seconds(20), std::chrono::milliseconds(5)));
    ASSERT_EQ(::kill(server->child().pid, SIGINT), 0);
    // The writers keep sending while the server shuts down. They are stopped and joined before the
    // status is checked, so a failed check does not leave threads running.
    const std::optional<int> status = server->child().wait_exit(15);
    stop = true;
    for (std::thread& w : writers)
        w.join();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    // The process has been waited for, and the system may give its number to another one, so the
    // number is dropped here.
    server->child().pid = -1;
    // Looks for names with the part that temporary files carry; one left behind would mean a write
    // was cut off before its rename or clean-up.
    for (const std::string& name : dir.list("game"))
        EXPECT_EQ(name.find(".fenview-"), std::string::npos) << name;
    // Reads the game folder once more with a separate program, so a file left half written by the
    // shutdown would show as an error.
    const run_result ls = fenpix(dir, {"ls", "game"});
    EXPECT_EQ(ls.status, 0) << ls.err;
}

}  // namespace
