// The program as `cmake --install` lays it out in a staging folder (DESTDIR), run
// from an empty folder: its font found from its own folder, the palette beside
// the picture; and the manual page and the completion it brings along. Then the
// two programs as the package has them: their versions from the build, their
// manual pages, the licence and the history, hardened and stripped.
#include <gtest/gtest.h>
#include <elf.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include "driver_fixtures.h"
#include "support/run_program.h"
#include "support/spawned_process.h"
#include "support/temp_dir.h"

using namespace driver_fixtures;
namespace fs = std::filesystem;

namespace {

TEST(Install, IntoAStagingFolderAndRunFromAnywhere)
{
    temp_dir stage;
    const std::string root = stage.path("root");
    ASSERT_EQ(install_build(root, stage.path("install.log")), 0) << stage.read_text("install.log");
    for (const char* file : {"usr/bin/fenview", "usr/share/fenview/smalthin.fnt", "usr/share/man/man1/fenview.1.gz",
                             "usr/share/bash-completion/completions/fenview"})
        EXPECT_TRUE(fs::is_regular_file(root + "/" + file)) << file;
    EXPECT_EQ(fs::file_size(root + "/usr/share/fenview/smalthin.fnt"), fs::file_size(built_font_path()));

    // A game folder somewhere else, and an empty folder to run in.
    const std::string samples = std::string(FENVIEW_BUILD_DIR) + "/samples";
    fs::create_directories(stage.path("game"));
    fs::copy_file(samples + "/SAMPLE.CIF", stage.path("game/SAMPLE.CIF"));
    fs::copy_file(samples + "/MAP.PAL", stage.path("game/MAP.PAL"));
    fs::create_directories(stage.path("empty"));
    run_options o = keys_only(std::string(20, '\r'));
    o.font_in_folder = false;
    o.binary = root + "/usr/bin/fenview";
    const run_result r = run_fenview(stage.path("empty"), {stage.path("game/SAMPLE.CIF"), "/N"}, o);
    EXPECT_EQ(r.status, exit_done) << r.out;
    EXPECT_TRUE(ends_with(r.out, "Heap OK\n\n")) << r.out;
    EXPECT_TRUE(fs::is_empty(stage.path("empty")));

    if (on_path("bash")) {
        const std::string check = "bash -n '" + root + "/usr/share/bash-completion/completions/fenview'";
        EXPECT_EQ(std::system(check.c_str()), 0) << "the completion is not valid bash";
    }
    if (!on_path("man"))
        GTEST_SKIP() << "man is not installed: the page is not rendered";
    const std::string page = stage.path("page.txt");
    const std::string man = "MANWIDTH=80 man -l '" + root + "/usr/share/man/man1/fenview.1.gz' >'" + page + "' 2>&1";
    ASSERT_EQ(std::system(man.c_str()), 0);
    const std::string text = stage.read_text("page.txt");
    for (const char* section : {"NAME", "SYNOPSIS", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS"})
        EXPECT_NE(text.find(section), std::string::npos) << section << "\n" << text;
    EXPECT_EQ(text.find("warning"), std::string::npos) << text;
}

// ---- The package's files ---------------------------------------------------------------------

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The words of a text with every run of white space made one space.
std::string words_of(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t';
        if (!space)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    return out;
}

// What a Debian package's checker looks at in a program: its sections, whether
// its relocations are read-only and bound at start, and the functions it takes
// from the libraries. Empty `sections` when the file is no 64-bit ELF file it can read.
struct elf_facts {
    std::set<std::string> sections;
    std::set<std::string> imported;  // names in .dynsym
    bool relro = false;
    bool bind_now = false;
};

elf_facts read_elf(const std::string& path)
{
    elf_facts facts;
    const std::string file = read_all(path);
    const auto fits = [&](uint64_t offset, uint64_t size) { return offset <= file.size() && size <= file.size() - offset; };
    Elf64_Ehdr eh;
    if (!fits(0, sizeof eh))
        return facts;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_phentsize != sizeof(Elf64_Phdr) ||
        !fits(eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr)) ||
        !fits(eh.e_phoff, uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr)) || eh.e_shstrndx >= eh.e_shnum)
        return facts;
    std::vector<Elf64_Shdr> sh(eh.e_shnum);
    std::memcpy(sh.data(), file.data() + eh.e_shoff, sh.size() * sizeof(Elf64_Shdr));
    // A name at `at` in a string table section, or "" when it runs outside it.
    const auto name_in = [&](const Elf64_Shdr& table, uint64_t at) -> std::string {
        if (!fits(table.sh_offset, table.sh_size) || at >= table.sh_size)
            return "";
        const char* start = file.data() + table.sh_offset + at;
        return std::string(start, strnlen(start, table.sh_size - at));
    };
    for (const Elf64_Shdr& s : sh) {
        facts.sections.insert(name_in(sh[eh.e_shstrndx], s.sh_name));
        if (s.sh_type == SHT_DYNSYM && s.sh_link < sh.size() && fits(s.sh_offset, s.sh_size))
            for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= s.sh_size; at += sizeof(Elf64_Sym)) {
                Elf64_Sym sym;
                std::memcpy(&sym, file.data() + s.sh_offset + at, sizeof sym);
                facts.imported.insert(name_in(sh[s.sh_link], sym.st_name));
            }
    }
    for (uint16_t i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, file.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        facts.relro = facts.relro || ph.p_type == PT_GNU_RELRO;
        if (ph.p_type != PT_DYNAMIC || !fits(ph.p_offset, ph.p_filesz))
            continue;
        for (uint64_t at = 0; at + sizeof(Elf64_Dyn) <= ph.p_filesz; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d;
            std::memcpy(&d, file.data() + ph.p_offset + at, sizeof d);
            if ((d.d_tag == DT_FLAGS && (d.d_un.d_val & DF_BIND_NOW)) || (d.d_tag == DT_FLAGS_1 && (d.d_un.d_val & DF_1_NOW)) ||
                d.d_tag == DT_BIND_NOW)
                facts.bind_now = true;
        }
    }
    return facts;
}

struct installed_program {
    const char* name;
    const char* version_line;  // what --version prints
    const char* page_footer;   // the manual page's source and version
    std::vector<const char*> page_words;
};

TEST(Install, BothProgramsAsThePackageHasThem)
{
    temp_dir stage;
    const std::string root = stage.path("root");
    ASSERT_EQ(install_build(root, stage.path("install.log"), true), 0) << stage.read_text("install.log");
    const std::vector<installed_program> programs = {
        {"fenview", "FENVIEW version " FENVIEW_VERSION " - Marrowfen picture viewer and converter\n",
         "FENVIEW " FENVIEW_VERSION,
         {"The terminal screen", "half-block", "Press any key to Continue...", "end of the input counts as Esc",
          "SEE ALSO fenpix(1)"}},
        {"fenpix", "fenpix " FENPIX_VERSION "\n", "fenpix " FENPIX_VERSION, {"SEE ALSO fenview(1)"}},
    };
    fs::create_directories(stage.path("empty"));
    for (const installed_program& p : programs) {
        SCOPED_TRACE(p.name);
        const std::string binary = root + "/usr/bin/" + p.name;
        run_options o;
        o.binary = binary;
        o.font_in_folder = false;
        const run_result r = run_fenview(stage.path("empty"), {"--version"}, o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, p.version_line);

        // Stripped of its symbols and of the compiler's notes; hardened as Debian builds.
        const elf_facts elf = read_elf(binary);
        ASSERT_FALSE(elf.sections.empty()) << "not an ELF file";
        EXPECT_EQ(elf.sections.count(".symtab"), 0u) << "not stripped";
        EXPECT_EQ(elf.sections.count(".comment"), 0u);
        EXPECT_EQ(elf.sections.count(".gnu_debuglink") + elf.sections.count(".debug_info"), 0u);
        if (FENVIEW_HARDENED) {
            EXPECT_TRUE(elf.relro) << "-Wl,-z,relro";
            EXPECT_TRUE(elf.bind_now) << "-Wl,-z,now";
            EXPECT_EQ(elf.imported.count("__stack_chk_fail"), 1u) << "-fstack-protector-strong";
        }
        if (FENVIEW_FORTIFIED) {
            int checked = 0;
            for (const std::string& f : elf.imported)
                checked += f.size() > 6 && f.starts_with("__") && f.ends_with("_chk") && f != "__stack_chk_fail";
            EXPECT_GT(checked, 0) << "-D_FORTIFY_SOURCE=2: no checked C library call";
        }

        // The manual page, compressed, renders without a mistake and names the other program.
        if (!on_path("man"))
            continue;
        const std::string page = root + "/usr/share/man/man1/" + p.name + ".1.gz";
        ASSERT_TRUE(fs::is_regular_file(page));
        const std::string render = "LC_ALL=C MANWIDTH=200 man --warnings -l '" + page + "' >'" + stage.path("page.txt") +
                                   "' 2>'" + stage.path("page.err") + "'";
        ASSERT_EQ(std::system(render.c_str()), 0) << stage.read_text("page.err");
        EXPECT_EQ(stage.read_text("page.err"), "");
        const std::string text = words_of(stage.read_text("page.txt"));
        EXPECT_NE(text.find(p.page_footer), std::string::npos) << text;
        for (const char* w : p.page_words)
            EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
    }

    // The licence and the history where Debian looks for them; the newest entry of
    // the history is this version. Compressed as Debian does it, without a name or a time.
    const std::string doc = root + "/usr/share/doc/fenview/";
    const std::string copyright = read_all(doc + "copyright");
    EXPECT_NE(copyright.find("Copyright: 2026 The FENVIEW developers"), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("License: Expat"), std::string::npos);
    for (const std::string& gz : {doc + "changelog.gz", root + "/usr/share/man/man1/fenview.1.gz"}) {
        SCOPED_TRACE(gz);
        const std::string bytes = read_all(gz);
        ASSERT_GE(bytes.size(), 10u);
        EXPECT_EQ(bytes.substr(0, 2), "\x1f\x8b");
        EXPECT_EQ(bytes[3] & 0x08, 0) << "the file's name is kept";
        EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << "the time is kept";
    }
    if (on_path("gzip")) {
        const std::string unpack = "gzip -dc '" + doc + "changelog.gz' >'" + stage.path("changelog") + "'";
        ASSERT_EQ(std::system(unpack.c_str()), 0);
        const std::string changelog = stage.read_text("changelog");
        EXPECT_EQ(changelog.rfind("fenview (" FENVIEW_VERSION ") ", 0), 0u) << changelog;
    }
}

}  // namespace
