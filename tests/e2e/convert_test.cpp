// The conversion flow: a PCX picture written into an IMG, CIF or texture file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include "flows_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

using namespace flows;

namespace {

// The two missing_ values name files that are not created before the run; target_bytes gives no
// bytes for them, and write_fixtures takes that as the sign to write nothing.
enum class target { cif4, texture3, texture1, img1, missing_cif, missing_img };
// The state the target file should be in after the run; expected_bytes turns it into exact bytes.
// A declined question and a refusal both count as unchanged.
enum class outcome { unchanged, replaced, appended, new_file };

const char* target_name(target t)
{
    // There is no default label, so a compiler with switch warnings on can point at a target added
    // to the enum but not given a name here. The return after the switch covers the path where no
    // case matches.
    switch (t) {
    case target::cif4: return "T.CIF";
    case target::texture3: return "T.210";
    case target::texture1: return "T.211";
    case target::img1: return "T.IMG";
    case target::missing_cif: return "N.CIF";
    case target::missing_img: return "N.IMG";
    }
    return "";
}

// Separates the two file formats: a texture target keeps its picture sizes and can only have
// pixels swapped, while IMG and CIF targets are rebuilt from picture records.
bool is_texture_target(target t)
{
    return t == target::texture3 || t == target::texture1;
}

// The pictures of each target. Picture 2 of the CIF file is stored compressed,
// and 4 bytes follow its last record, so a byte copy and a rebuilt file differ.
std::vector<picture> cif_pictures()
{
    // Each picture gets its own pixels and its own offsets, x from 10 to 13 and y from -2 down to
    // -5, so a replacement at the wrong position or a lost offset changes the bytes compared. The
    // inner cast to int keeps the subtraction signed although i is unsigned.
    std::vector<picture> pics;
    for (unsigned i = 0; i < 4; ++i)
        pics.push_back(make_picture(6, 3, 20 + i, static_cast<int16_t>(10 + i), static_cast<int16_t>(-2 - static_cast<int>(i))));
    return pics;
}

std::vector<uint8_t> cif_file()
{
    const auto pics = cif_pictures();
    // The records must stay in the order of cif_pictures, because expected_bytes starts from that
    // list and indexes it by position.
    byte_builder b;
    record(b, pics[0]);
    compressed_record(b, pics[1]);
    record(b, pics[2]);
    record(b, pics[3]);
    b.fill(4, 0x77);
    return b.bytes;
}

picture img_picture()
{
    // The offsets 5 and 6 are not zero, so a replacement that drops the old offsets would show in
    // the comparison.
    return make_picture(6, 3, 60, 5, 6);
}

std::vector<texture_picture> texture1_pictures()
{
    // The data begins after a 26 byte header and one 20 byte table entry, hence 26 + 20. The 48
    // pixels are 16 x 3, the size the program reports for T.211, so the stored width of 4 stands
    // for 16 columns.
    return {{4, 3, 26 + 20, pixels(48, 70)}};
}

std::vector<uint8_t> target_bytes(target t)
{
    // An empty result means that the file does not exist. write_fixtures and the existence check
    // in DecisionTable both depend on this, so a target that exists must yield at least one byte.
    switch (t) {
    case target::cif4: return cif_file();
    case target::texture3: return texture_file("WALLS", three_texture_pictures(), {9, 8, 7});
    case target::texture1: return texture_file("ONE", texture1_pictures());
    case target::img1: return picture_file({img_picture()});
    default: return {};
    }
}

// What the target holds after a successful write.
std::vector<uint8_t> expected_bytes(target t, outcome o, int P, const picture& pcx)
{
    // For a missing target this is an empty vector, which goes with the check that no file was
    // created.
    if (o == outcome::unchanged)
        return target_bytes(t);
    // A new file holds the PCX picture as its one record, with both offsets zero. The appended
    // case below computes offsets instead.
    if (o == outcome::new_file)
        return picture_file({{0, 0, pcx.width, pcx.height, pcx.px}});
    if (is_texture_target(t)) {
        // A texture keeps its table, sizes and offsets, and just the pixel block of picture P
        // changes. The name and the {9, 8, 7} argument must match those in target_bytes, or the
        // parts that should stay the same would differ.
        auto pics = t == target::texture3 ? three_texture_pictures() : texture1_pictures();
        pics[static_cast<size_t>(P - 1)].block = pcx.px;
        return t == target::texture3 ? texture_file("WALLS", pics, {9, 8, 7}) : texture_file("ONE", pics);
    }
    // The expected file is built from the picture list and not from cif_file, so picture 2 is
    // expected uncompressed and the 4 trailing bytes are expected to be gone after a successful
    // write.
    std::vector<picture> pics = t == target::cif4 ? cif_pictures() : std::vector<picture>{img_picture()};
    if (o == outcome::appended) {
        // An appended picture has no older one to take offsets from, so x is half the width,
        // rounded down, and y is the height: a 6 x 3 picture gets (3, 3) and a 9 x 9 picture gets
        // (4, 9).
        pics.push_back({static_cast<int16_t>(pcx.width / 2), static_cast<int16_t>(pcx.height), pcx.width, pcx.height, pcx.px});
    } else {
        // P counts from 1, so a case with this outcome must set it; the default 0 would index
        // outside the list.
        picture& replaced = pics[static_cast<size_t>(P - 1)];
        // The old offsets are kept while size and pixels come from the PCX picture. The right side
        // is a complete new picture before the assignment starts, so reading x and y through the
        // same reference is fine.
        replaced = {replaced.x, replaced.y, pcx.width, pcx.height, pcx.px};
    }
    return picture_file(pics);
}

// The PCX picture of a case: by default the size of the pictures it replaces.
picture pcx_picture(target t, uint16_t w, uint16_t h)
{
    // A width of 0 selects the default and then h is ignored too. The sizes are 8 x 2 for T.210,
    // 16 x 3 for T.211 and 6 x 3 for the rest, so a case that gives no size does not run into the
    // size warning.
    if (w == 0) {
        w = is_texture_target(t) ? (t == target::texture1 ? 16 : 8) : 6;
        h = is_texture_target(t) ? (t == target::texture1 ? 3 : 2) : 3;
    }
    // The value 99 differs from the ones used for the stored pictures, so that replaced pixels can
    // be told from old ones. The size_t keeps the product out of int, which two large 16 bit
    // values could overflow.
    return {0, 0, w, h, pixels(size_t{w} * h, 99)};
}

void write_fixtures(const temp_dir& dir, target t, const picture& pcx)
{
    dir.write("MAP.PAL", palette_bytes());
    dir.write("PIC.PCX", pcx_file(pcx.width, pcx.height, pcx.px));
    const std::vector<uint8_t> bytes = target_bytes(t);
    // Skipping the write for a missing target leaves the name free, which the new file cases need.
    if (!bytes.empty())
        dir.write(target_name(t), bytes);
}

std::vector<std::string> args_for(target t, const std::string& position)
{
    // With /N there is no preview waiting for a key, so the first key of a case answers the first
    // question. The preview tests build their own argument list without it.
    return {target_name(t), "/N", "/B:PIC.PCX", position};
}

std::string assuming(const picture& pcx)
{
    // The line shows the size of the PCX picture itself, so it also checks that the program read
    // the dimensions of PIC.PCX. It is expected before any question or refusal.
    return "\nAssuming pcx PIC.PCX (" + std::to_string(pcx.width) + " x " + std::to_string(pcx.height) +
           ") was converted correctly.\n";
}

const std::string backup_question_cif = "\nWARNING: File T.CIF already exists. Make Backup? [y/n]?";

// One run of the program and what must come of it. The last fields have defaults, so a row can
// stop after the outcome, but a row that sets absent must also spell out P and the two sizes.
struct decision_case {
    const char* what;
    target t;
    std::string position;              // the /S argument
    // The keys are used up in the order the questions come: position, then backup, then size. Keys
    // left over after a refusal do no harm.
    std::string keys;
    std::vector<std::string> texts;    // in this order, after the "Assuming" line
    outcome result;
    int P = 0;                         // the position replaced
    uint16_t pcx_w = 0, pcx_h = 0;     // 0: the size of the stored pictures
    // Texts that must not occur anywhere in the output, mostly questions or warnings the flow
    // should not have reached.
    std::vector<std::string> absent = {};
};

// With "yny" the first y accepts the position, n declines the backup and the last y accepts the
// other size; "ynn" stops at that last question. In "q\r7y x\rn" the keys q, Enter and 7 are
// skipped before y, and space, x and Enter before n. Appending to a CIF file asks no size
// question, so a 9 x 9 picture needs just two keys.
const decision_case decision_cases[] = {
    {"CIF, position 1", target::cif4, "/S:1", "yn",
     {"Convert image PIC.PCX to T.CIF (Position #1) [y/n]?", backup_question_cif, "\nOverwriting file T.CIF...",
      "\nImage File T.CIF successfully written!\n"},
     outcome::replaced, 1},
    {"CIF, position 4", target::cif4, "/S:4", "yn",
     {"Convert image PIC.PCX to T.CIF (Position #4) [y/n]?", backup_question_cif,
      "\nImage File T.CIF successfully written!\n"},
     outcome::replaced, 4},
    {"CIF, position 5 appends", target::cif4, "/S:5", "yn",
     {"Convert image PIC.PCX to T.CIF (At End) [y/n]?", backup_question_cif,
      "\nImage File T.CIF successfully written!\n"},
     outcome::appended},
    {"CIF, /S:e appends", target::cif4, "/S:e", "yn",
     {"Convert image PIC.PCX to T.CIF (At End) [y/n]?", "\nImage File T.CIF successfully written!\n"},
     outcome::appended},
    {"CIF, appending asks no size question", target::cif4, "/S:E", "yn",
     {"(At End) [y/n]?", "\nImage File T.CIF successfully written!\n"}, outcome::appended, 0, 9, 9, {"Warning:"}},
    {"CIF, /S:0 stands for the end like /S:e", target::cif4, "/S:0", "yn",
     {"Convert image PIC.PCX to T.CIF (At End) [y/n]?", "\nImage File T.CIF successfully written!\n"},
     outcome::appended},
    {"CIF, position 6", target::cif4, "/S:6", "yn",
     {"Cannot insert PIC.PCX in position 6.\nImage position must be between 1 and 4 for file T.CIF.\n\n"},
     outcome::unchanged, 0, 0, 0, {"[y/n]?"}},
    {"CIF, position 65535 shows as -1", target::cif4, "/S:-1", "yn",
     {"Cannot insert PIC.PCX in position -1.\nImage position must be between 1 and 4 for file T.CIF.\n\n"},
     outcome::unchanged},
    {"CIF, N at the position question", target::cif4, "/S:2", "n", {"(Position #2) [y/n]?"}, outcome::unchanged,
     0, 0, 0, {"WARNING"}},
    {"CIF, Esc at the position question", target::cif4, "/S:2", "\x1b", {"(Position #2) [y/n]?"},
     outcome::unchanged, 0, 0, 0, {"WARNING"}},
    {"CIF, Esc at the backup question", target::cif4, "/S:2", "y\x1b", {backup_question_cif}, outcome::unchanged,
     0, 0, 0, {"Overwriting", "Backup T.BAK"}},
    {"CIF, lower-case keys count, other keys are ignored", target::cif4, "/S:3", "q\r7y x\rn",
     {"(Position #3) [y/n]?", "\nOverwriting file T.CIF...", "\nImage File T.CIF successfully written!\n"},
     outcome::replaced, 3},
    {"CIF, only the width differs: Y goes on", target::cif4, "/S:2", "yny",
     {"(Position #2) [y/n]?", "\n\nWarning: PIC.PCX(2)[7x3] and T.CIF(2)[6x3] are not the\n",
      "same size.  This _may_ cause undefined results in Marrowfen. Continue [y/n]?",
      "\nImage File T.CIF successfully written!\n"},
     outcome::replaced, 2, 7, 3},
    {"CIF, only the height differs: N ends", target::cif4, "/S:2", "ynn",
     {"\n\nWarning: PIC.PCX(2)[6x4] and T.CIF(2)[6x3] are not the\n",
      "same size.  This _may_ cause undefined results in Marrowfen. Continue [y/n]?"},
     outcome::unchanged, 0, 6, 4, {"successfully written"}},
    {"texture, position 1", target::texture3, "/S:1", "yn",
     {"Convert image PIC.PCX to T.210 (Position #1) [y/n]?", "\nWARNING: File T.210 already exists. Make Backup? [y/n]?",
      "\nOverwriting file T.210...", "\nTexture File T.210 successfully written!\n"},
     outcome::replaced, 1},
    {"texture, position 2", target::texture3, "/S:2", "yn",
     {"(Position #2) [y/n]?", "\nTexture File T.210 successfully written!\n"}, outcome::replaced, 2},
    {"texture, position 3", target::texture3, "/S:3", "yn",
     {"(Position #3) [y/n]?", "\nTexture File T.210 successfully written!\n"}, outcome::replaced, 3},
    {"texture, position 4 is refused", target::texture3, "/S:4", "yn",
     {"Cannot Convert image PIC.PCX to End of Texture File T.210!"}, outcome::unchanged, 0, 0, 0, {"[y/n]?"}},
    {"texture, /S:e is refused", target::texture3, "/S:e", "yn",
     {"Cannot Convert image PIC.PCX to End of Texture File T.210!"}, outcome::unchanged},
    {"texture, another size is refused", target::texture3, "/S:2", "yn",
     {"\n\nWarning: PIC.PCX(2)[9x2] and T.210(2)[8x2] are not the same\n",
      "size.  Cannot yet change size of images in Texture files.\n\n"},
     outcome::unchanged, 0, 9, 2, {"successfully written", "Continue"}},
    {"texture of one picture, another size is refused", target::texture1, "/S", "yn",
     {"Convert image PIC.PCX to T.211 [y/n]?", "\n\nWarning: PIC.PCX(16x2) and T.211(16x3) are not the same\n",
      "size.  Cannot yet change size of images in Texture files.\n\n"},
     outcome::unchanged, 0, 16, 2},
    {"IMG, position 1", target::img1, "/S", "yn",
     {"Convert image PIC.PCX to T.IMG [y/n]?", "\nWARNING: File T.IMG already exists. Make Backup? [y/n]?",
      "\nOverwriting file T.IMG...", "\nImage File T.IMG successfully written!\n"},
     outcome::replaced, 1},
    {"IMG, another size: the short warning", target::img1, "/S:1", "yny",
     {"\n\nWarning: PIC.PCX(6x4) and T.IMG(6x3) are not the same\n",
      "size.  This _may_ cause undefined results in Marrowfen. Continue [y/n]?",
      "\nImage File T.IMG successfully written!\n"},
     outcome::replaced, 1, 6, 4},
    {"IMG, /S:e keeps position 0", target::img1, "/S:e", "yn",
     {"Cannot insert PIC.PCX in position 0.\nImage position must be between 1 and 1 for file T.IMG.\n\n"},
     outcome::unchanged},
    {"IMG, position 2", target::img1, "/S:2", "yn",
     {"Cannot insert PIC.PCX in position 2.\nImage position must be between 1 and 1 for file T.IMG.\n\n"},
     outcome::unchanged},
    {"missing CIF: plain question, no backup, the PCX picture is the one picture", target::missing_cif, "/S:3", "y",
     {"Convert image PIC.PCX to N.CIF [y/n]?", "\nImage File N.CIF successfully written!\n"}, outcome::new_file, 0,
     0, 0, {"WARNING", "Warning"}},
    {"missing IMG", target::missing_img, "/S", "y",
     {"Convert image PIC.PCX to N.IMG [y/n]?", "\nImage File N.IMG successfully written!\n"}, outcome::new_file},
    {"missing IMG, N at the question", target::missing_img, "/S", "n", {"Convert image PIC.PCX to N.IMG [y/n]?"},
     outcome::unchanged, 0, 0, 0, {"written"}},
};

}  // namespace

TEST(Convert, DecisionTable)
{
    for (const auto& c : decision_cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder, so a file written by one case cannot change the outcome
        // of the next.
        temp_dir dir;
        const picture pcx = pcx_picture(c.t, c.pcx_w, c.pcx_h);
        write_fixtures(dir, c.t, pcx);
        const run_result r = run_fenview(dir.root(), args_for(c.t, c.position), with_keys(c.keys));
        // A refusal ("Cannot ...") fails the run; a declined question does not.
        const bool refused = std::any_of(c.texts.begin(), c.texts.end(),
                                         [](const std::string& t) { return t.find("Cannot ") != std::string::npos; });
        EXPECT_EQ(r.status, refused ? exit_failed : exit_done);
        std::vector<std::string> texts{assuming(pcx)};
        texts.insert(texts.end(), c.texts.begin(), c.texts.end());
        // This line closes the output in every case, including those that were refused or
        // declined, so it shows that the program ran on to its end.
        texts.push_back("Comparing Initial/Final");
        expect_in_order(r.out, texts);
        for (const std::string& a : c.absent)
            EXPECT_EQ(r.out.find(a), std::string::npos) << "unexpected \"" << a << "\" in:\n" << r.out;

        // The bytes are compared whatever the outcome, so a refusal or an Esc that still touched
        // the file would be noticed.
        EXPECT_EQ(dir.read(target_name(c.t)), expected_bytes(c.t, c.result, c.P, pcx));
        // The file should be there if the run wrote it or if it was there before. For N.IMG with
        // the answer N both are false, so no empty file may be left behind.
        EXPECT_EQ(dir.exists(target_name(c.t)), c.result != outcome::unchanged || !target_bytes(c.t).empty());
        EXPECT_FALSE(dir.exists("T.BAK"));  // N or Esc at every backup question
    }
}

TEST(Convert, BackupIsAByteCopyOfTheFileOnDisk)
{
    struct backup_case {
        const char* what;
        target t;
        // The first case gives the name in lower case while the file on disk is T.CIF; the backup
        // and the target are still looked up under their upper-case names.
        const char* name;  // as given on the command line
        const char* backup;
    };
    const backup_case cases[] = {
        {"a CIF file with a compressed picture and trailing bytes", target::cif4, "t.cif", "T.BAK"},
        {"a texture file", target::texture3, "T.210", "T.BAK"},
        {"an IMG file", target::img1, "T.IMG", "T.BAK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const picture pcx = pcx_picture(c.t, 0, 0);
        write_fixtures(dir, c.t, pcx);
        // The first y accepts the conversion and the second asks for the backup.
        const run_result r = run_fenview(dir.root(), {c.name, "/N", "/B:PIC.PCX", "/S:1"}, with_keys("yy"));
        EXPECT_EQ(r.status, exit_done);
        expect_in_order(r.out, {"Make Backup? [y/n]?", std::string("\nBackup ") + c.backup + " successfully written.",
                                "successfully written!\n"});
        // The comparison is with the bytes stored before the run. For the CIF file a backup
        // rebuilt from the picture records would fail here, as it would lack the compressed record
        // and the trailing bytes.
        EXPECT_EQ(dir.read(c.backup), target_bytes(c.t));
        EXPECT_EQ(dir.read(target_name(c.t)), expected_bytes(c.t, outcome::replaced, 1, pcx));
    }
}

TEST(Convert, BackupOfANameWithoutExtension)
{
    temp_dir dir;
    const picture pcx = pcx_picture(target::img1, 0, 0);
    write_fixtures(dir, target::img1, pcx);
    // The IMG file is renamed after the fixtures are written, so the program has to handle its
    // contents with no extension to go by.
    std::filesystem::rename(dir.path("T.IMG"), dir.path("TARGET"));
    const run_result r = run_fenview(dir.root(), {"target", "/N", "/B:PIC.PCX", "/S"}, with_keys("yy"));
    EXPECT_EQ(r.status, exit_done);
    // With no extension to replace, .BAK is added to the whole name, and the name typed as
    // "target" is shown in upper case.
    expect_in_order(r.out, {"\nBackup TARGET.BAK successfully written.", "\nImage File TARGET successfully written!\n"});
    EXPECT_EQ(dir.read("TARGET.BAK"), target_bytes(target::img1));
}

// An existing backup that is not a copy of the file (here, of another file
// sharing the name) is left alone, and so is the file: the user asked for a
// backup, and there would be none.
TEST(Convert, AnExistingBackupIsLeftAlone)
{
    temp_dir dir;
    const picture pcx = pcx_picture(target::cif4, 0, 0);
    write_fixtures(dir, target::cif4, pcx);
    // The backup has a lower-case name, yet the program must see it as the T.BAK it is about to
    // create. Its three bytes cannot be mistaken for a copy of the CIF file.
    dir.write("t.bak", {1, 2, 3});
    const run_result r = run_fenview(dir.root(), args_for(target::cif4, "/S:2"), with_keys("yy"));
    // This ends with exit_fatal, unlike the refusals and failed backups in the other tests, which
    // give exit_failed.
    EXPECT_EQ(r.status, exit_fatal);
    expect_in_order(r.out, {backup_question_cif, "\nBackup T.BAK already exists!",
                            "BUG: Backup already exists and is not a copy of the file; nothing was written!\n",
                            "    Backup = 'T.BAK'\n   File = 'T.CIF'\n"});
    EXPECT_EQ(r.out.find("successfully written"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("t.bak"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.read("T.CIF"), target_bytes(target::cif4));
}

TEST(Convert, ABackupThatCannotBeWritten)
{
    // The backup prefix names a folder that is not there: the copy fails, the reason is
    // given, and the user chooses.
    struct failed_backup_case {
        const char* what;
        std::string keys;
        bool written;
    };
    // The first two keys accept the conversion and ask for the backup; the third answers the
    // question that follows the failed copy.
    const failed_backup_case cases[] = {
        {"Y goes on without a backup", "yyy", true},
        {"N ends the flow", "yyn", false},
        {"Esc ends the flow", "yy\x1b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const picture pcx = pcx_picture(target::cif4, 0, 0);
        write_fixtures(dir, target::cif4, pcx);
        dir.write_text("fenview.cfg", "bak NOFOLDER/\n");
        const run_result r = run_fenview(dir.root(), args_for(target::cif4, "/S:1"), with_keys(c.keys));
        // The status is the same for all three answers: going on without a backup writes the
        // target but does not turn the run into a success.
        EXPECT_EQ(r.status, exit_failed) << "the backup the user asked for is not there";
        expect_in_order(r.out, {"\nError: Could not create backup NOFOLDER/T.BAK. Continue [y/n]?",
                                "\nNo such file or directory"});
        // The note that no backup was created belongs to the path that goes on, so it must appear
        // exactly when the target is written.
        EXPECT_EQ(r.out.find("\nBackup NOFOLDER/T.BAK was not created!") != std::string::npos, c.written);
        // The exclamation mark matters: the message for a finished backup ends in a full stop and
        // would not match.
        EXPECT_EQ(r.out.find("successfully written!") != std::string::npos, c.written);
        EXPECT_EQ(dir.read("T.CIF"), expected_bytes(target::cif4, c.written ? outcome::replaced : outcome::unchanged, 1, pcx));
        // The program must not create the folder named in the prefix to make the copy succeed.
        EXPECT_FALSE(dir.exists("NOFOLDER"));
    }
}

TEST(Convert, EscAtThePreview)
{
    // FENVIEW_SCREEN=none keeps the display flag on, so the preview is drawn.
    temp_dir dir;
    const picture pcx = pcx_picture(target::cif4, 0, 0);
    write_fixtures(dir, target::cif4, pcx);
    // There is no /N here, so Esc goes to the preview. The y and n after it would answer the
    // position and backup questions and change the file if the flow went on by mistake.
    const run_result r = run_fenview(dir.root(), {"T.CIF", "/B:PIC.PCX", "/S:1"}, with_keys("\x1b" "yn"));
    EXPECT_EQ(r.status, exit_done);
    EXPECT_EQ(r.out.find("Assuming"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[y/n]?"), std::string::npos) << r.out;
    expect_in_order(r.out, {"Comparing Initial/Final"});
    EXPECT_EQ(dir.read("T.CIF"), target_bytes(target::cif4));
}

TEST(Convert, AnyOtherKeyAtThePreviewGoesOn)
{
    temp_dir dir;
    const picture pcx = pcx_picture(target::cif4, 0, 0);
    write_fixtures(dir, target::cif4, pcx);
    // The first n is taken by the preview and just moves on; it is not an answer. The y and n
    // after it accept position 1 and decline the backup.
    const run_result r = run_fenview(dir.root(), {"T.CIF", "/B:PIC.PCX", "/S:1"}, with_keys("nyn"));
    EXPECT_EQ(r.status, exit_done);
    expect_in_order(r.out, {assuming(pcx), "(Position #1) [y/n]?", "\nImage File T.CIF successfully written!\n"});
    EXPECT_EQ(dir.read("T.CIF"), expected_bytes(target::cif4, outcome::replaced, 1, pcx));
}

TEST(Convert, OnlyAPcxNameShowsThePictureAndStops)
{
    temp_dir dir;
    const picture pcx = pcx_picture(target::cif4, 0, 0);
    write_fixtures(dir, target::cif4, pcx);
    // No target name is given, so there is nothing to convert into. The two y keys would accept a
    // question if one were asked.
    const run_result r = run_fenview(dir.root(), {"/N", "/B:PIC.PCX", "/S"}, with_keys("yy"));
    EXPECT_EQ(r.status, exit_done);
    EXPECT_EQ(r.out.find("Assuming"), std::string::npos) << r.out;
    expect_in_order(r.out, {"Comparing Initial/Final"});
}

// Targets the records in memory cannot stand for: refused before any question
// that could lead to a write, and never touched.
TEST(Convert, RefusedTargets)
{
    struct refused_case {
        const char* what;
        std::string name;
        // An empty vector is also what the test expects to read back when the run must not create
        // the file.
        std::vector<uint8_t> bytes;  // empty: no such file
        uint16_t pcx_w, pcx_h;
        std::string message;
    };
    std::vector<picture> hundred;
    for (unsigned i = 0; i < 100; ++i)
        hundred.push_back(make_picture(1, 1, i));
    // Every third record is compressed, beginning with the second, and one more compressed record
    // makes 101. The count must therefore be right when record lengths vary and the picture past
    // the limit is itself compressed.
    byte_builder goes_on_compressed;
    for (size_t i = 0; i < hundred.size(); ++i)
        (i % 3 == 1 ? compressed_record : record)(goes_on_compressed, hundred[i]);
    compressed_record(goes_on_compressed, make_picture(2, 2, 1));

    // One whole record is followed by 11 zero bytes, and the program must report the file as
    // unreadable. Fewer stray bytes are ignored: 4 in cif_file and 10 in
    // OneHundredPicturesAreConverted.
    byte_builder cut_short;
    record(cut_short, make_picture(1, 1, 1));
    cut_short.fill(11, 0);

    // 101 table entries: the reader takes 100, in 10 groups of 10 pictures 28 bytes apart.
    byte_builder big_table;
    // The header takes 2 + 24 = 26 bytes, which is where the 26 in the next line comes from.
    big_table.u16(1).text(std::string(24, 'D'));
    // The pictures start after the header and 101 entries of 20 bytes, at 26 + 2020 = 2046. A full
    // group is 10 records of 28 bytes and then 10 pixel blocks of 4 bytes, 320 bytes in all.
    const uint32_t first = 26 + 20 * 101;
    const uint32_t group_bytes = 10 * 28 + 10 * 4;
    // Entry i points to its record inside its group: entry 13 gives 2046 + 320 + 3 * 28 = 2450,
    // and entry 100 opens the eleventh group at 2046 + 3200 = 5246. Each entry is 2 + 4 + 2 + 12 =
    // 20 bytes, as first assumes.
    for (uint32_t i = 0; i < 101; ++i)
        big_table.u16(1).u32(first + (i / 10) * group_bytes + (i % 10) * 28).u16(2).fill(12, 0);
    // The groups are written in the layout the table offsets describe. The eleventh holds just the
    // one picture of entry 100, so it has a single record and 4 bytes of pixels.
    for (uint32_t g = 0; g < 11; ++g) {
        for (int k = 0; k < (g < 10 ? 10 : 1); ++k)
            big_table.u16(0).u16(0).u16(1).u16(4).fill(20, 0);
        big_table.fill(g < 10 ? 40 : 4, 0x33);
    }

    // Both large PCX pictures have 65536 pixels, a count that becomes 0 in 16 bits, and both are
    // taller than 220. The lambda adds the 101st picture to a copy, so the shared list keeps its
    // 100.
    const refused_case cases[] = {
        {"a CIF file that could not be read", "T.CIF", cut_short.bytes, 1, 1,
         "\nCannot convert into T.CIF: the file could not be read, so it is left as it is.\n"},
        {"a CIF file of more than 100 pictures", "T.CIF",
         [&] { auto all = hundred; all.push_back(make_picture(1, 1, 7)); return picture_file(all); }(), 1, 1,
         "\nCannot convert into T.CIF: it holds more than 100 pictures"},
        {"more than 100 pictures, some compressed", "T.CIF", goes_on_compressed.bytes, 1, 1,
         "\nCannot convert into T.CIF: it holds more than 100 pictures"},
        {"a texture file that does not exist", "T.210", {}, 8, 2,
         "\nCannot convert into T.210: the texture file does not exist"},
        {"a texture table cut at 100 entries", "T.210", big_table.bytes, 4, 1,
         "\nCannot convert into T.210: its header table has more than 100 entries"},
        {"a PCX picture of 65536 pixels", "T.CIF", cif_file(), 256, 256,
         "\nCannot convert PIC.PCX (256 x 256) into T.CIF: a picture of an IMG or CIF file is at most 220 pixels "
         "high.\n"},
        {"a PCX picture of 65536 pixels, new file", "N.IMG", {}, 128, 512,
         "\nCannot convert PIC.PCX (128 x 512) into N.IMG: a picture of an IMG or CIF file is at most 220 pixels "
         "high.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        dir.write("MAP.PAL", palette_bytes());
        dir.write("PIC.PCX", pcx_file(c.pcx_w, c.pcx_h, pixels(size_t{c.pcx_w} * c.pcx_h, 3)));
        if (!c.bytes.empty())
            dir.write(c.name, c.bytes);
        // Four y keys would accept every question on the way to a write, so an unchanged file
        // cannot be put down to a missing answer.
        const run_result r = run_fenview(dir.root(), {c.name, "/N", "/B:PIC.PCX", "/S:1"}, with_keys("yyyy"));
        EXPECT_EQ(r.status, exit_failed);
        expect_in_order(r.out, {"\nAssuming pcx PIC.PCX", c.message, "Comparing Initial/Final"});
        EXPECT_EQ(r.out.find("[y/n]?"), std::string::npos) << r.out;
        EXPECT_EQ(dir.read(c.name), c.bytes);
        EXPECT_EQ(dir.exists(c.name), !c.bytes.empty());
        EXPECT_FALSE(dir.exists("T.BAK"));
    }
}

TEST(Convert, OneHundredPicturesAreConverted)
{
    // The counterpart of RefusedTargets: 100 pictures is the largest number still accepted, and a
    // few trailing bytes must not be counted as one more picture.
    struct hundred_case {
        const char* what;
        std::vector<uint8_t> trailing;
    };
    const hundred_case cases[] = {
        {"exactly 100 pictures", {}},
        {"100 pictures and 10 bytes the reader ignores", std::vector<uint8_t>(10, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        std::vector<picture> pics;
        for (unsigned i = 0; i < 100; ++i)
            pics.push_back(make_picture(1, 1, i));
        byte_builder file;
        for (size_t i = 0; i < pics.size(); ++i)
            (i % 3 == 1 ? compressed_record : record)(file, pics[i]);
        file.append(c.trailing);
        dir.write("MAP.PAL", palette_bytes());
        dir.write("T.CIF", file.bytes);
        const picture pcx = make_picture(1, 1, 50, 0, 0);
        dir.write("PIC.PCX", pcx_file(1, 1, pcx.px));
        const run_result r = run_fenview(dir.root(), {"T.CIF", "/N", "/B:PIC.PCX", "/S:100"}, with_keys("yn"));
        EXPECT_EQ(r.status, exit_done);
        expect_in_order(r.out, {"(Position #100) [y/n]?", "\nImage File T.CIF successfully written!\n"});
        // Position 100 is index 99. The old offsets stay, and the picture takes the pixels of the
        // PCX file.
        pics[99] = {pics[99].x, pics[99].y, 1, 1, pcx.px};
        // The result is compared with a plain rebuilt file, so compressed records come back
        // uncompressed and the 10 trailing bytes are not carried over.
        EXPECT_EQ(dir.read("T.CIF"), picture_file(pics));
    }
}

// A write that fails, whoever runs the test: the file size limit stops every
// write past it (with SIGXFSZ ignored, the write just fails). The backup is small
// enough to pass; the target, grown by an appended picture, is not.
TEST(Convert, AFailedWriteLeavesTargetAndBackupAsTheyWere)
{
    temp_dir dir;
    // The picture has 60 * 60 = 3600 pixels, so the grown target cannot fit under the limit of
    // 2000 bytes set below. PIC.PCX is written before the limit applies.
    const picture pcx = make_picture(60, 60, 5, 0, 0);
    write_fixtures(dir, target::cif4, pcx);
    // The font is put in place before the limit is set, and it is part of the exact file list
    // checked at the end.
    std::filesystem::copy_file(built_font_path(), dir.path("smalthin.fnt"));
    const std::vector<uint8_t> before = dir.read("T.CIF");
    // The backup has the size of the old file, so it has to fit under the limit; otherwise the run
    // would fail at the backup and not at the target.
    ASSERT_LT(before.size(), 2000u);

    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // Lowering just the soft limit lets the test raise it again afterwards without special rights.
    // A started program inherits both the limit and the ignored signal.
    small.rlim_cur = 2000;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const run_result r = run_fenview(dir.root(), args_for(target::cif4, "/S:e"), with_keys("yy"));
    // Both settings are put back before any check, so that a failed check in between cannot leave
    // the rest of the test process under the small limit.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(r.status, exit_failed);
    expect_in_order(r.out, {"(At End) [y/n]?", "\nBackup T.BAK successfully written.",
                            "\nImage File T.CIF WAS NOT successfully written!\n", "Comparing Initial/Final"});
    EXPECT_EQ(dir.read("T.CIF"), before);
    EXPECT_EQ(dir.read("T.BAK"), before);
    std::vector<std::string> files = dir.list();
    // The exact list shows that the failed write leaves no partial or temporary file behind. The
    // names are expected in byte order, with capitals before small letters.
    EXPECT_EQ(files, (std::vector<std::string>{"MAP.PAL", "PIC.PCX", "T.BAK", "T.CIF", "smalthin.fnt"}));
}
