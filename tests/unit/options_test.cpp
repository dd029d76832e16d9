/*
 * Checks how a command line turns into the state of a run: the number parser, the test for texture
 * names, the derived PCX name and the argument parser itself. Most tests walk a table of rows,
 * each labelled with SCOPED_TRACE so that a failure names its row. The command line tests go
 * through one helper, which builds a fresh state, hands writable copies of the arguments to the
 * parser and derives the PCX name afterwards. The last test keeps two such states alive together
 * to show that neither sees the other's settings.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>
#include "driver/options.h"
#include "driver/run.h"

namespace {

TEST(DosAtoi, WrapsTo16BitsLikeDos)
{
    struct atoi_case { const char* what; const char* text; uint16_t want; };
    // The result is the number modulo 65536: 70000 - 65536 = 4464, and -1 becomes 65535. The long
    // rows hold more digits than 64 bits can, yet the remainder must still come out right: 10^20
    // is a multiple of 65536, so twenty nines, one less, give 65535.
    const atoi_case cases[] = {
        {"empty text is 0", "", 0},
        {"a plain number", "42", 42},
        {"-1 wraps to 65535", "-1", 65535},
        {"-32768 is 32768 unsigned", "-32768", 32768},
        {"65535 is the largest", "65535", 65535},
        {"65536 wraps to 0", "65536", 0},
        {"70000 wraps to 4464", "70000", 4464},
        {"a long digit string wraps without overflow", "99999999999999999999", 65535},
        {"a longer one still wraps", "123456123456123456123456123456", 62016},
        {"leading blanks and tabs are skipped", " \t 17", 17},
        {"a plus sign", "+5", 5},
        {"digits stop at a letter", "12abc", 12},
        {"letters only are 0", "abc", 0},
        {"E is 0 like any letter", "E", 0},
        {"a blank after the sign ends it", "- 5", 0},
        {"two signs are no number", "--1", 0},
        {"a blank inside stops the digits", "1 2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dos_atoi(c.text), c.want);
    }
}

TEST(TextureName, ExtensionOfDigitsOnly)
{
    struct name_case { const char* what; const char* name; boolean want; };
    // What follows the last dot must hold nothing but digits. An empty rest passes, so a name
    // ending in a dot is TRUE, while in PICS.1/A the rest is "1/A", whose slash and letter make it
    // FALSE.
    const name_case cases[] = {
        {"digits", "TEXTURE.210", TRUE},
        {"a letter among the digits", "TEXTURE.21A", FALSE},
        {"a name ending in a dot", "TEXTURE.", TRUE},
        {"no dot", "TEXTURE", FALSE},
        {"a picture file", "A.CIF", FALSE},
        {"only the last dot counts", "A.B.7", TRUE},
        {"a dot in a folder name", "PICS.1/A", FALSE},
        {"an empty name", "", FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(texture_name(c.name), c.want);
    }
}

// A fresh run state and flags, as the run has them before the command line.
std::unique_ptr<run_state> fresh_state()
{
    auto state = std::make_unique<run_state>();
    // The same default stands in want_state::pal_file, which rows without a palette argument are
    // compared with, so the two must change together.
    std::strcpy(state->pal_file, "map.pal");
    return state;
}

TEST(DefaultPcxName, ReplacesTheExtensionOfThePictureName)
{
    struct pcx_case { const char* what; boolean bitmap; const char* filename; const char* pcx; const char* want; };
    // A dot counts as the start of an extension only after the last slash or backslash.
    // PICS/A.B.CIF loses .CIF and becomes PICS/A.B.pcx, while ./PICS/A has its one dot before a
    // slash and gets .pcx appended. The added extension is in lower case and the rest of the name
    // is left as it was.
    const pcx_case cases[] = {
        {"extension replaced, in lower case", TRUE, "A.IMG", "", "A.pcx"},
        {"no dot: .pcx appended", TRUE, "A", "", "A.pcx"},
        {"only the last dot counts", TRUE, "PICS/A.B.CIF", "", "PICS/A.B.pcx"},
        {"a name ending in a dot", TRUE, "A.", "", "A.pcx"},
        {"a dot in a folder is no extension", TRUE, "./PICS/A", "", "./PICS/A.pcx"},
        {"a dot in a backslash folder is no extension", TRUE, "OLD.DIR\\A", "", "OLD.DIR\\A.pcx"},
        {"a parent folder in front", TRUE, "../PICS/A.IMG", "", "../PICS/A.pcx"},
        {"no picture name", TRUE, "", "", ".pcx"},
        {"a given PCX name is kept", TRUE, "A.IMG", "OUT.PCX", "OUT.PCX"},
        {"without a PCX file nothing is derived", FALSE, "A.IMG", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto state = fresh_state();
        // Two things stop the derivation: bitmap being FALSE, and a pcx_file that already holds a
        // name. The last two rows cover one each.
        state->settings.bitmap = c.bitmap;
        std::strcpy(state->filename, c.filename);
        std::strcpy(state->pcx_file, c.pcx);
        default_pcx_name(*state);
        EXPECT_STREQ(state->pcx_file, c.want);
    }
}

// What one parse leaves behind. It owns its run state, so a test can hold several results at once
// and compare them.
struct parsed {
    boolean go_on = TRUE;
    std::unique_ptr<run_state> state;
    std::vector<std::string> args_after;  // the arguments as the parser left them
};

// The command line as the run applies it: the table, then the derived PCX name.
parsed parse(const std::vector<std::string>& args, bool prefixes)
{
    parsed p;
    p.state = fresh_state();
    // The prefixes are in lower case on purpose: a name built from an argument comes out wholly in
    // upper case, as in IMG/A.CIF, while the default pal/map.pal keeps its case as long as no
    // argument replaces it.
    if (prefixes) {
        std::strcpy(p.state->settings.pal_path, "pal/");
        std::strcpy(p.state->settings.img_path, "img/");
        std::strcpy(p.state->settings.pcx_path, "pcx/");
        std::strcpy(p.state->settings.bak_path, "bak/");
        std::strcpy(p.state->pal_file, "pal/map.pal");
    }
    p.args_after = args;
    // These strings own the characters argv points to, and the parser writes into them. The vector
    // must be complete before the pointers are taken, since growing it later could move the
    // strings and leave the pointers dangling. The first entry stands for the program name.
    std::vector<std::string> storage{"fenview"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    // A main function's argv ends in a null pointer, so this one does too. The count passed to the
    // parser leaves it out.
    argv.push_back(nullptr);
    p.go_on = parse_command_line(static_cast<int>(storage.size()), argv.data(), *p.state);
    // The PCX name is derived after the whole line is read, since /B may stand before the picture
    // name it depends on. When the parser says to stop, nothing is derived.
    if (p.go_on)
        default_pcx_name(*p.state);
    // Read back only after the parse, to catch changes made in place. The offset of 1 skips the
    // program name.
    for (size_t i = 0; i < args.size(); ++i)
        p.args_after[i] = storage[i + 1];
    return p;
}

TEST(CommandLine, TableOfArguments)
{
    // The defaults are the state after a line that changes nothing, so a row spells out only what
    // its arguments alter.
    struct want_state {
        boolean delay = FALSE, display = TRUE, convert_pcx = FALSE, bitmap = FALSE;
        boolean img_file = FALSE, is_cif = FALSE;
        const char* filename = "";
        const char* bak_file = "";
        const char* pcx_file = "";
        const char* pal_file = "map.pal";
        uint16_t image_pos = 1;
    };
    struct line_case {
        const char* what;
        std::vector<std::string> args;
        bool prefixes;
        want_state want;
    };
    // Applies a row's change to a default want_state and returns the result, which lets each row
    // build its expectation inside the table.
    auto with = [](auto change) { want_state w; change(w); return w; };
    // A switch is looked for anywhere in an argument, so PICS/N turns the display off and is not
    // taken as a picture. An argument that matches no switch still open becomes the picture name,
    // and that includes a repeated /D or /S. After /S: the text is read as a 16-bit number:
    // letters give 0, which means the end, and -1 gives 65535, while an empty rest keeps position
    // 1.
    const line_case cases[] = {
        {"a picture name, upper-cased", {"a.img"}, false,
         with([](want_state& w) { w.img_file = TRUE; w.filename = w.bak_file = "A.IMG"; })},
        {"a CIF name sets is_cif", {"pics.cif"}, false,
         with([](want_state& w) { w.img_file = w.is_cif = TRUE; w.filename = w.bak_file = "PICS.CIF"; })},
        {"a second /D is the picture name", {"A.IMG", "/d", "/D"}, false,
         with([](want_state& w) { w.delay = w.img_file = TRUE; w.filename = w.bak_file = "/D"; })},
        {"a pattern anywhere in the argument", {"PICS/N"}, false,
         with([](want_state& w) { w.display = FALSE; })},
        {"/S alone is position 1", {"/S"}, false,
         with([](want_state& w) { w.convert_pcx = TRUE; })},
        {"/S:3", {"/S:3"}, false,
         with([](want_state& w) { w.convert_pcx = TRUE; w.image_pos = 3; })},
        {"/S:e is the end, 0", {"/S:e"}, false,
         with([](want_state& w) { w.convert_pcx = TRUE; w.image_pos = 0; })},
        {"/S:x is 0 like /S:e", {"/S:x"}, false,
         with([](want_state& w) { w.convert_pcx = TRUE; w.image_pos = 0; })},
        {"/S:0 is 0", {"/S:0"}, false,
         with([](want_state& w) { w.convert_pcx = TRUE; w.image_pos = 0; })},
        {"/S: alone keeps position 1", {"/S:"}, false,
         with([](want_state& w) { w.convert_pcx = TRUE; })},
        {"/S:-1 is 65535", {"/S:-1"}, false,
         with([](want_state& w) { w.convert_pcx = TRUE; w.image_pos = 65535; })},
        {"a second /S is the picture name", {"/S:2", "/S:5"}, false,
         with([](want_state& w) {
             // The first /S:2 fixes the position. The second is taken as a picture name, so
             // image_pos stays 2 instead of becoming 5.
             w.convert_pcx = w.img_file = TRUE;
             w.image_pos = 2;
             w.filename = w.bak_file = "/S:5";
         })},
        {"/B: alone changes nothing and is no name", {"/B:"}, false, want_state{}},
        {"/B alone derives the PCX name", {"A.IMG", "/B"}, false,
         with([](want_state& w) {
             // The extension is in lower case because it is added after the parser has upper-cased
             // the arguments. A name given with /B: comes out as OUT.PCX instead.
             w.bitmap = w.img_file = TRUE;
             w.filename = w.bak_file = "A.IMG";
             w.pcx_file = "A.pcx";
         })},
        {"/B alone, a name without a dot", {"A", "/B"}, false,
         with([](want_state& w) {
             w.bitmap = w.img_file = TRUE;
             w.filename = w.bak_file = "A";
             w.pcx_file = "A.pcx";
         })},
        {"/B:name in lower case", {"/b:out.pcx"}, false,
         with([](want_state& w) { w.bitmap = TRUE; w.pcx_file = "OUT.PCX"; })},
        {"/P: repeated: the last wins", {"/P:one.pal", "/p:two.pal"}, false,
         with([](want_state& w) { w.pal_file = "TWO.PAL"; })},
        {"/P: alone keeps the default palette", {"/P:"}, false, want_state{}},
        {"of several names the last wins; is_cif stays", {"A.CIF", "B.IMG"}, false,
         with([](want_state& w) { w.img_file = w.is_cif = TRUE; w.filename = w.bak_file = "B.IMG"; })},
        {"prefixes go in front, the default PCX name beside the picture", {"a.cif", "/b", "/p:x.pal"}, true,
         with([](want_state& w) {
             // The derived PCX name is made from the full picture name, IMG/A.CIF, so it lands
             // under IMG and not under the pcx prefix. Only a name given with /B: gets that
             // prefix, as the next row shows.
             w.img_file = w.is_cif = w.bitmap = TRUE;
             w.filename = "IMG/A.CIF";
             w.bak_file = "BAK/A.CIF";
             w.pcx_file = "IMG/A.pcx";
             w.pal_file = "PAL/X.PAL";
         })},
        {"a PCX name goes under the pcx prefix", {"/B:o.pcx"}, true,
         with([](want_state& w) { w.bitmap = TRUE; w.pcx_file = "PCX/O.PCX"; w.pal_file = "pal/map.pal"; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const parsed p = parse(c.args, c.prefixes);
        EXPECT_EQ(p.go_on, TRUE);
        const run_settings& flags = p.state->settings;
        EXPECT_EQ(flags.delay, c.want.delay);
        EXPECT_EQ(flags.display, c.want.display);
        EXPECT_EQ(flags.convert_pcx, c.want.convert_pcx);
        EXPECT_EQ(flags.bitmap, c.want.bitmap);
        EXPECT_EQ(flags.img_file, c.want.img_file);
        EXPECT_EQ(flags.is_cif, c.want.is_cif);
        EXPECT_STREQ(p.state->filename, c.want.filename);
        EXPECT_STREQ(p.state->bak_file, c.want.bak_file);
        EXPECT_STREQ(p.state->pcx_file, c.want.pcx_file);
        EXPECT_STREQ(p.state->pal_file, c.want.pal_file);
        EXPECT_EQ(p.state->image_pos, c.want.image_pos);
    }
}

TEST(CommandLine, ArgumentsAreUpperCasedInPlace)
{
    // A picture name, a switch with a value and a plain switch are all changed where they stand,
    // so a caller must pass writable strings and expect them altered.
    const parsed p = parse({"a.img", "/b:out.pcx", "/n"}, false);
    EXPECT_EQ(p.args_after, (std::vector<std::string>{"A.IMG", "/B:OUT.PCX", "/N"}));
}

TEST(CommandLine, QuestionMarkAsksForHelp)
{
    // The capture has to start before the parse, which prints the help, and be fetched right after
    // it so that later output is not swallowed.
    testing::internal::CaptureStdout();
    // The question mark sits inside a name, which is enough to ask for help. The /D in front of it
    // is an ordinary switch and does not end the parse.
    const parsed p = parse({"/D", "WHAT?.IMG", "B.IMG"}, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(p.go_on, FALSE);
    EXPECT_NE(out.find("  OPTIONS:\n"), std::string::npos);
    // The parse stops at the help: the later name is never taken.
    EXPECT_STREQ(p.state->filename, "");
}

}  // namespace

namespace {

// Each run has flags and prefixes of its own: what one run's command line, prompts
// or configuration set is never seen by another run in the same process.
TEST(RunSettings, TwoRunsDoNotShareTheirFlagsOrPrefixes)
{
    // The first line sets as much as it can and is parsed before the second, so any flag or prefix
    // kept in shared storage would show up in the second state.
    const parsed first = parse({"/N", "/D", "a.cif", "/S:2", "/B:x.pcx"}, true);
    const parsed second = parse({"b.img"}, false);

    const run_settings& a = first.state->settings;
    EXPECT_EQ(a.display, FALSE);
    EXPECT_EQ(a.delay, TRUE);
    EXPECT_EQ(a.is_cif, TRUE);
    EXPECT_EQ(a.convert_pcx, TRUE);
    EXPECT_EQ(a.bitmap, TRUE);
    EXPECT_STREQ(a.img_path, "img/");
    EXPECT_STREQ(first.state->filename, "IMG/A.CIF");

    const run_settings& b = second.state->settings;
    const run_settings fresh;
    // The second line names only a picture, so these flags must equal those of newly made
    // settings. img_file is left out of the list because b.img sets it, and it is checked on its
    // own below.
    for (const auto& [what, got, want] : {std::tuple{"display", b.display, fresh.display},
                                          std::tuple{"delay", b.delay, fresh.delay},
                                          std::tuple{"is_cif", b.is_cif, fresh.is_cif},
                                          std::tuple{"convert_pcx", b.convert_pcx, fresh.convert_pcx},
                                          std::tuple{"bitmap", b.bitmap, fresh.bitmap},
                                          std::tuple{"pal_loaded", b.pal_loaded, fresh.pal_loaded}}) {
        SCOPED_TRACE(what);
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(b.img_file, TRUE);
    for (const char* prefix : {b.pal_path, b.img_path, b.pcx_path, b.bak_path})
        EXPECT_STREQ(prefix, "");
    EXPECT_STREQ(second.state->filename, "B.IMG");
    EXPECT_STREQ(second.state->pcx_file, "");
    EXPECT_EQ(second.state->image_pos, 1);

    // The first run still has what its own line set.
    EXPECT_EQ(first.state->image_pos, 2);
    // Checked after the second parse, so a second run that overwrote the first one's names would
    // fail here.
    EXPECT_STREQ(first.state->pcx_file, "PCX/X.PCX");
}

}  // namespace
