// fenpix import of an export folder writes only game files under one game folder:
// a manifest that leads out of it by "..", by an absolute path, by a NUL byte in a
// name or through a link is refused with the name and the reason, and nothing is
// written anywhere; --into names the game folder when the recorded one is gone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include "pictures/png_encoder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

run_result fenpix(const temp_dir& dir, const std::vector<std::string>& args)
{
    run_options o;
    o.binary = FENPIX_BINARY;
    o.font_in_folder = false;
    o.timeout_seconds = 15;
    return run_fenview(dir.root(), args, o);
}

std::vector<uint8_t> palette()
{
    std::vector<uint8_t> pal(768);
    for (size_t i = 0; i < 768; ++i)
        pal[i] = static_cast<uint8_t>((i * 5 + i / 3) % 64);
    return pal;
}

// A 4 x 4 PNG of the game palette, every pixel `index`.
std::vector<uint8_t> png_of(uint8_t index)
{
    const std::vector<uint8_t> pal = palette();
    std::vector<rgb8> colours(256);
    for (size_t i = 0; i < 256; ++i)
        colours[i] = {static_cast<uint8_t>(pal[i * 3] << 2), static_cast<uint8_t>(pal[i * 3 + 1] << 2),
                      static_cast<uint8_t>(pal[i * 3 + 2] << 2)};
    return encode_indexed_png(4, 4, std::vector<uint8_t>(16, index), std::span<const rgb8, 256>(colours.data(), 256),
                              {});
}

// game/A.CIF, B.CIF and C.CIF of one 4 x 4 picture each, exported to out/, and
// every exported picture edited. elsewhere/ holds copies of the game files: what
// a manifest must never reach.
void make_export(const temp_dir& dir)
{
    dir.write("game/MAP.PAL", palette());
    dir.write("p.png", png_of(3));
    for (const char* name : {"A.CIF", "B.CIF", "C.CIF"})
        ASSERT_EQ(fenpix(dir, {"import", "p.png", std::string("game/") + name, "--no-backup"}).status, 0);
    ASSERT_EQ(fenpix(dir, {"export", "game", "-o", "out"}).status, 0);
    for (const char* name : {"A.CIF", "B.CIF", "C.CIF"}) {
        dir.write(std::string("out/") + name + "-01.png", png_of(40));
        dir.write(std::string("elsewhere/") + name, dir.read(std::string("game/") + name));
    }
}

// Everything under the folder: each name with its kind and its bytes or link.
std::map<std::string, std::string> tree_of(const std::string& root)
{
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().lexically_relative(root).string();
        if (e.is_symlink())
            tree[name] = "link " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) {
            const std::vector<uint8_t> bytes = file_bytes(e.path().string());
            tree[name] = "file " + std::string(bytes.begin(), bytes.end());
        } else
            tree[name] = "other";
    }
    return tree;
}

void edit_entry(const temp_dir& dir, const std::string& name, const std::function<void(nlohmann::json&)>& change)
{
    nlohmann::json manifest = nlohmann::json::parse(dir.read_text("out/fenpix.json"));
    for (nlohmann::json& f : manifest.at("files"))
        if (f.at("source").is_string() && fs::path(f.at("source").get<std::string>()).filename() == name)
            change(f);
    dir.write_text("out/fenpix.json", manifest.dump());
}

std::string hex_of(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        hex.push_back(digits[static_cast<unsigned char>(c) & 15]);
    }
    return hex;
}

}  // namespace

TEST(FenpixGameRoot, AManifestLeadingOutOfTheGameFolderWritesNothingAnywhere)
{
    struct way_out {
        const char* what;
        std::function<void(const temp_dir&)> make;
        std::string said;
    };
    const way_out cases[] = {
        {"by ../",
         [](const temp_dir& dir) {
             edit_entry(dir, "A.CIF", [&](nlohmann::json& f) {
                 f["source_relative"] = "../elsewhere/A.CIF";
                 f["source"] = dir.path("elsewhere/A.CIF");
             });
         },
         "fenpix: elsewhere/A.CIF: outside the game folder "},
        {"by an absolute path",
         [](const temp_dir& dir) {
             edit_entry(dir, "A.CIF", [&](nlohmann::json& f) {
                 f.erase("source_relative");
                 f["source"] = dir.path("elsewhere/A.CIF");
             });
         },
         "elsewhere/A.CIF: outside the game folder "},
        {"by a NUL byte",
         [](const temp_dir& dir) {
             // The name up to the NUL is a game file too: the one that must not be written.
             dir.write("game/savegame.dat", dir.read("game/A.CIF"));
             edit_entry(dir, "A.CIF", [&](nlohmann::json& f) {
                 f["source"] = {{"bytes", hex_of(dir.path("game/savegame.dat") + std::string(1, '\0') + ".CIF")}};
                 f["source_relative"] = {{"bytes", hex_of(std::string("../game/savegame.dat\0.CIF", 25))}};
             });
         },
         "savegame.dat\\x00.CIF: a NUL byte in its name"},
        {"by a link in the game folder",
         [](const temp_dir& dir) {
             fs::remove(dir.path("game/A.CIF"));
             fs::create_symlink("../elsewhere/A.CIF", dir.path("game/A.CIF"));
         },
         "fenpix: game/A.CIF: behind a link that leads out of the game folder "},
        {"by a picture file outside the export folder",
         [](const temp_dir& dir) {
             edit_entry(dir, "A.CIF",
                        [&](nlohmann::json& f) { f["pictures"][0]["output"] = "../elsewhere/A.CIF-01.png"; });
         },
         "is not a name inside the export folder"},
    };
    for (const way_out& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        make_export(dir);
        c.make(dir);
        const std::map<std::string, std::string> before = tree_of(dir.root());
        const run_result r = fenpix(dir, {"import", "out"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("fenpix: nothing written\n"), std::string::npos) << r.err;
        EXPECT_EQ(tree_of(dir.root()), before) << "something was written";
        // The other two entries are not blamed: the game folder is the one most of them name.
        EXPECT_EQ(r.err.find("B.CIF"), std::string::npos) << r.err;
    }
}

TEST(FenpixGameRoot, ItSaysTheGameFolderAndIntoNamesOneWhenTheRecordedOneIsGone)
{
    temp_dir dir;
    make_export(dir);
    const std::string game = fs::canonical(dir.path("game")).string();
    fs::rename(dir.path("game"), dir.path("copy"));
    const std::map<std::string, std::string> before = tree_of(dir.root());
    const run_result gone = fenpix(dir, {"import", "out"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_NE(gone.err.find("the game folder the export was made from, " + game +
                            ", is not there; name the game folder with --into GAMEDIR"),
              std::string::npos)
        << gone.err;
    EXPECT_EQ(tree_of(dir.root()), before);

    const run_result into = fenpix(dir, {"import", "out", "--into", "copy", "--no-backup"});
    ASSERT_EQ(into.status, 0) << into.err;
    EXPECT_EQ(into.out.find("importing into the game folder " + fs::canonical(dir.path("copy")).string() + "\n"), 0u)
        << into.out;
    EXPECT_NE(into.out.find("3 pictures written"), std::string::npos) << into.out;
    EXPECT_NE(dir.read("copy/A.CIF"), dir.read("elsewhere/A.CIF"));

    // Without --into the folder it was exported from is said before anything is written.
    temp_dir other;
    make_export(other);
    const run_result plain = fenpix(other, {"import", "out", "--no-backup"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.find("importing into the game folder " + fs::canonical(other.path("game")).string() + "\n"), 0u)
        << plain.out;

    const run_result misused = fenpix(dir, {"import", "p.png", "copy/A.CIF", "--into", "copy"});
    EXPECT_EQ(misused.status, 2) << misused.err;
    const run_result nowhere = fenpix(dir, {"import", "out", "--into", "no-such"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.err.find("no-such: no such folder"), std::string::npos) << nowhere.err;
}

TEST(FenpixGameRoot, AManifestThatIsAFifoOrALinkToADeviceIsRefusedAtOnce)
{
    struct bad_manifest {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* said;
    };
    const bad_manifest cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "a link"},
    };
    for (const bad_manifest& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        make_export(dir);
        fs::remove(dir.path("out/fenpix.json"));
        c.make(dir.path("out/fenpix.json"));
        const std::map<std::string, std::string> before = tree_of(dir.root());
        const run_result r = fenpix(dir, {"import", "out"});
        EXPECT_EQ(r.status, 1) << "status " << r.status << ", signal " << r.signal;
        EXPECT_NE(r.err.find("out/fenpix.json: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(tree_of(dir.root()), before);
    }
}
