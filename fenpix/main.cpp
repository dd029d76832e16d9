// fenpix: whole folders of the game's pictures to PNG and back, with no questions.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include "fenpix/commands.h"
#include "fenpix/serve.h"

#ifndef FENPIX_VERSION
#error "FENPIX_VERSION comes from the build (CMakeLists.txt)"
#endif

namespace {

// --exclude GLOB (again for each pattern) and --kind KIND (again, or a list with
// commas), read into `filter` once the line is parsed.
struct filter_options {
    // CLI11 writes into these two vectors through references taken in add_to, so the object has to
    // stay in place, uncopied, until the line is parsed; filter() is of use only after that.
    std::vector<std::string> exclude;
    std::vector<std::string> kinds;

    void add_to(CLI::App* command)
    {
        // One value per --exclude, and no more: without that, `ls --exclude *.IMG DIR` could take
        // DIR as a second pattern. TakeAll is what lets the option come again and add to the list.
        command->add_option("--exclude", exclude, "Leave out files and folders whose names match GLOB (again for more)")
            ->type_name("GLOB")
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        // --kind img,cif and --kind img --kind cif fill the list alike, and a word other than the
        // three is refused during parsing.
        command->add_option("--kind", kinds, "Only files of this kind: img, cif or texture (again, or a list)")
            ->type_name("KIND")
            ->expected(1)
            ->allow_extra_args(false)
            ->delimiter(',')
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            ->check(CLI::IsMember({"img", "cif", "texture"}, CLI::ignore_case));
    }
    walk_filter filter() const
    {
        walk_filter f;
        f.exclude = exclude;
        // The check ignores case, so IMG or Cif can arrive here as typed; each is lowered in a
        // copy before it is compared.
        for (std::string k : kinds) {
            for (char& c : k)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Whatever is neither img nor cif becomes texture, which holds only because the check
            // admits three words; a fourth kind needs a change here and in the check. With no
            // --kind the list stays empty.
            f.kinds.push_back(k == "img" ? file_kind::img : k == "cif" ? file_kind::cif : file_kind::texture);
        }
        return f;
    }
};

}  // namespace

namespace {

// Usage errors are said as every other error is: "fenpix: " first.
std::string usage_message(const CLI::App* /*app*/, const CLI::Error& e)
{
    return "fenpix: " + std::string(e.what()) + "\nRun with --help for more information.\n";
}

// --quiet: what a command says on standard output goes nowhere; failures are
// still said on standard error.
bool silence_output()
{
    // Descriptor 1 itself is pointed at /dev/null, so the buffers of stdio and direct writes both
    // end there, while standard error stays as it was. The first descriptor is closed once its
    // copy is in place.
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) {
        complain(std::string("--quiet: cannot open /dev/null: ") + std::strerror(errno));
        return false;
    }
    close(null);
    return true;
}

// A listing that did not reach its reader is a failure, as any other lost write.
int with_output_written(int status)
{
    // errno is cleared first so that a value left by unrelated earlier calls is not reported as
    // the cause.
    errno = 0;
    // ferror is asked as well as fflush: its flag stays set from a write that failed earlier, even
    // when nothing is left to flush now. fclose comes last because closing can report an error of
    // its own.
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!flushed || std::fclose(stdout) != 0) {
        // An error of an earlier write (the help text's) leaves no errno behind.
        complain(errno ? std::string("could not write the output: ") + std::strerror(errno)
                       : std::string("could not write the output"));
        return exit_failed;
    }
    return status;
}

int run_command(int argc, char** argv);

// pack and edit: their options, and the edits read in the order they were given.
struct pack_edit_options {
    // The options pack and edit have in common are kept here for both; run_command copies them to
    // `edit` when that is the command.
    pack_options pack;
    std::string pack_offsets;
    edit_options edit;
    std::string dither = "none";
    std::optional<std::string> palette;
    // Not owned: the CLI::App keeps the options. They are null until add_edit sets them, and
    // read_edits compares them with the parse order to learn which option a value belongs to.
    CLI::Option* remove = nullptr;
    CLI::Option* move = nullptr;
    CLI::Option* insert = nullptr;
    CLI::Option* offsets = nullptr;

    // Called once for pack and once for edit with the same variables behind both. They cannot
    // clash, since a line names exactly one command.
    void add_common(CLI::App* command, bool& quiet)
    {
        command->add_option("--dither", dither, "none, ordered or floyd-steinberg")
            ->check(CLI::IsMember({"none", "ordered", "floyd-steinberg"}));
        command->add_option("--transparent", pack.transparent, "The colour index a fully transparent pixel takes")
            ->check(CLI::Range(0, 255));
        command->add_option("--palette", palette,
                            "The game palette the pictures are matched to (default: map.pal beside the file)");
        command
            ->add_option("--compress", pack.compress, "auto (each new record compressed when smaller), always or never")
            ->check(CLI::IsMember({"auto", "always", "never"}));
        command->add_flag("--no-backup", pack.no_backup, "Make no FILE.bak before replacing a file");
        command->add_flag("-q,--quiet", quiet, "Say nothing but failures (no progress line either)");
    }
    // The help line of an option of two values names both once, as the manual
    // does ("--insert N PICTURE"), where CLI11 would add " x 2".
    class two_values_formatter : public CLI::Formatter {
    public:
        // Only --insert has exactly two values, and its type name already reads N PICTURE; the
        // others keep CLI11's own text.
        std::string make_option_opts(const CLI::Option* opt) const override
        {
            if (opt->get_expected_min() == 2 && opt->get_expected_max() == 2)
                return " " + opt->get_type_name();
            return CLI::Formatter::make_option_opts(opt);
        }
    };
    void add_edit(CLI::App* command)
    {
        command->formatter(std::make_shared<two_values_formatter>());
        // Fixes how many values one use of the option takes, so a following FILE is not drawn in,
        // and lets the option be repeated with all its values kept.
        const auto once = [](CLI::Option* o, int values) {
            return o->expected(values)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        };
        remove = once(command
                          ->add_option("--delete", removes,
                                       "Delete picture N (each edit again for more, made in the order given)")
                          ->type_name("N"),
                      1);
        move = once(command->add_option("--move", moves, "Move picture N to place M")->type_name("N:M"), 1);
        // Both values go into one flat list: `--insert 2 a.png --insert 5 b.png` leaves 2, a.png,
        // 5, b.png in inserts, which read_edits takes two at a time.
        insert =
            once(command->add_option("--insert", inserts, "Insert PICTURE as picture N")->type_name("N PICTURE"), 2);
        offsets = once(
            command->add_option("--offsets", offset_changes, "Give picture N the offsets X,Y")->type_name("N:X,Y"), 1);
    }
    std::vector<std::string> removes, moves, inserts, offset_changes;
};

// A whole number of the text in [low, high], or nullopt.
std::optional<int> whole_number(const std::string& text, int low, int high)
{
    // Seven characters hold at most 9999999, which fits an int, so the sum below cannot overflow;
    // the widest values the callers allow, 65535 and -32768, need six at most.
    if (text.empty() || text.size() > 7)
        return std::nullopt;
    // A minus sign on its own leaves no digits and is refused; so is a plus sign or a space, in
    // the loop below.
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    int v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    v = text[0] == '-' ? -v : v;
    if (v < low || v > high)
        return std::nullopt;
    return v;
}

// "X,Y" as two 16-bit offsets.
std::optional<std::pair<int16_t, int16_t>> offset_pair(const std::string& text)
{
    // Split at the first comma: 100,-60 gives 100 and -60, while 1,2,3 leaves 2,3 for the second
    // half, which whole_number refuses. An empty half is refused too.
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    const auto x = whole_number(text.substr(0, comma), INT16_MIN, INT16_MAX);
    const auto y = whole_number(text.substr(comma + 1), INT16_MIN, INT16_MAX);
    if (!x || !y)
        return std::nullopt;
    return std::make_pair(static_cast<int16_t>(*x), static_cast<int16_t>(*y));
}

// The edits in the order the line gives them: CLI11 keeps each option's values
// apart, and parse_order has the option of each value in the order of the line.
// False, said, on a bad value.
bool read_edits(const CLI::App* command, pack_edit_options& o)
{
    // How far each option's list has been used. insert_values counts entries in the parse order
    // instead, since a pair has two of them.
    size_t removes = 0, moves = 0, inserts = 0, insert_values = 0, offsets = 0;
    // For `--delete 3 --move 4:1 --delete 2` the order is remove, move, remove, so the steps come
    // from removes[0], moves[0] and removes[1]. Numbers are checked for range alone here; whether
    // the file has such a picture is not asked.
    for (const CLI::Option* opt : command->parse_order()) {
        edit_step step;
        std::string bad;
        if (opt == o.remove) {
            const std::string& v = o.removes.at(removes++);
            step.what = edit_step::kind::remove;
            if (const auto n = whole_number(v, 1, 65535))
                step.at = *n;
            else
                bad = "--delete " + v + ": N is a picture number, 1 or more";
        } else if (opt == o.move) {
            const std::string& v = o.moves.at(moves++);
            step.what = edit_step::kind::move;
            // Without a colon, find gives npos and substr(0, npos) is the whole text, so n may
            // well be read; m is then left empty, and that refuses the value.
            const size_t colon = v.find(':');
            const auto n = whole_number(v.substr(0, colon), 1, 65535);
            const auto m = colon == std::string::npos ? std::nullopt : whole_number(v.substr(colon + 1), 1, 65535);
            if (n && m) {
                step.at = *n;
                step.to = *m;
            } else {
                bad = "--move " + v + ": give N:M, two picture numbers";
            }
        } else if (opt == o.insert) {
            // The order has an entry for each value: the second of a pair is its picture.
            if (insert_values++ % 2 != 0)
                continue;
            // The counter is even at the first entry of a pair, and both values are taken from the
            // list then; the second entry has only to be passed over.
            const std::string& v = o.inserts.at(inserts++);
            step.what = edit_step::kind::insert;
            step.picture = o.inserts.at(inserts++);
            if (const auto n = whole_number(v, 1, 65535))
                step.at = *n;
            else
                bad = "--insert " + v + ": N is the place the picture takes, 1 or more";
        } else if (opt == o.offsets) {
            const std::string& v = o.offset_changes.at(offsets++);
            step.what = edit_step::kind::offsets;
            const size_t colon = v.find(':');
            const auto n = whole_number(v.substr(0, colon), 1, 65535);
            const auto xy = colon == std::string::npos ? std::nullopt : offset_pair(v.substr(colon + 1));
            if (n && xy) {
                step.at = *n;
                step.x_offset = xy->first;
                step.y_offset = xy->second;
            } else {
                bad = "--offsets " + v + ": give N:X,Y, offsets from -32768 to 32767";
            }
        } else {
            // FILE and options such as --dither are in the parse order as well; they are no edits,
            // and add no step.
            continue;
        }
        // The first bad value ends the reading. No edit has been made by then, as run_edit is
        // called only after all steps are read.
        if (!bad.empty()) {
            complain(bad);
            return false;
        }
        o.edit.steps.push_back(step);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)  // NOLINT(bugprone-exception-escape)
{
    // The output is closed after run_command has returned, so a lost write by any command counts;
    // nothing may print to standard output after this.
    return with_output_written(run_command(argc, argv));
}

namespace {

// An exception that gets out is a fault of ours: terminate reports it and the run fails.
int run_command(int argc, char** argv)  // NOLINT(bugprone-exception-escape)
{
    // Named here, so that the usage lines say "fenpix" and not the path it was started by.
    CLI::App app{"fenpix: the game's IMG, CIF and texture files to PNG and back", "fenpix"};
    // The two literals are joined at compile time, so the build must define FENPIX_VERSION as a
    // quoted string.
    app.set_version_flag("--version", "fenpix " FENPIX_VERSION);
    // Exactly one command: the chain of tests at the end relies on it, taking sheet as the one
    // left over.
    app.require_subcommand(1, 1);
    app.failure_message(usage_message);
    // Shared by export, import and sheet, of which one at most is parsed; pack and edit keep
    // theirs in pack_edit_options.
    std::optional<std::string> palette;

    ls_options ls;
    CLI::App* ls_cmd = app.add_subcommand("ls", "List every picture file under the paths");
    ls_cmd->add_option("PATH", ls.paths, "Files or folders (walked recursively); the working folder when none");
    ls_cmd->add_flag("-l,--long", ls.long_form, "A line per picture: its number, size, storage and offsets");
    ls_cmd->add_flag("--json", ls.json, "One JSON object per file, for scripts");
    filter_options ls_filter;
    ls_filter.add_to(ls_cmd);

    export_options ex;
    CLI::App* export_cmd = app.add_subcommand("export", "Write every picture as a PNG or PCX file");
    export_cmd->add_option("PATH", ex.paths, "Files or folders")->required();
    export_cmd->add_option("-o,--output", ex.out_dir, "The folder to write into")->required();
    export_cmd->add_option("--format", ex.format, "png or pcx")->check(CLI::IsMember({"png", "pcx"}));
    export_cmd->add_option("--scale", ex.scale, "Each pixel as N x N pixels")->check(CLI::Range(1, 16));
    export_cmd->add_option("-j,--jobs", ex.jobs, "Files written at once (default: every core)")
        ->check(CLI::Range(1u, 1024u));
    export_cmd->add_option("--palette", palette, "The palette of files that have none of their own (default: map.pal)");
    // One flag behind the -q of the commands that have it; it stays false for ls, sheet and serve.
    bool quiet = false;
    export_cmd->add_flag("-q,--quiet", quiet, "Say nothing but failures (no progress line either)");
    export_cmd->add_flag("--force", ex.force, "Replace output files edited since an earlier export into the folder");
    filter_options export_filter;
    export_filter.add_to(export_cmd);

    import_options im;
    // One positional argument with two meanings: a folder when FILE is absent, a picture when it
    // is given. It is kept as text until that is known.
    std::string import_source;
    std::optional<std::string> import_target;
    std::string dither = "none";
    CLI::App* import_cmd = app.add_subcommand("import", "Write edited pictures back into the game's files");
    import_cmd->add_option("SOURCE", import_source, "DIR (a folder made by export), or a PICTURE to write into FILE")
        ->required();
    import_cmd->add_option("FILE", import_target, "The game file the PICTURE goes into");
    CLI::Option* at_opt = import_cmd->add_option("--at", im.at, "Replace picture N of FILE")->check(CLI::Range(1, 100));
    CLI::Option* append_opt = import_cmd->add_flag("--append", im.append, "Add the picture after the last one of FILE");
    at_opt->excludes(append_opt);
    import_cmd->add_flag("--append-new", im.append_new,
                         "For DIR: a CIF file's NAME-NN.png one past its last picture is appended to it");
    import_cmd->add_option("--dither", dither, "none, ordered or floyd-steinberg")
        ->check(CLI::IsMember({"none", "ordered", "floyd-steinberg"}));
    import_cmd->add_option("--transparent", im.transparent, "The colour index a fully transparent pixel takes")
        ->check(CLI::Range(0, 255));
    import_cmd->add_flag("-q,--quiet", quiet, "Say nothing but failures (no progress line either)");
    import_cmd->add_flag("--no-backup", im.no_backup, "Make no FILE.bak before rewriting FILE");
    import_cmd->add_flag("--resize", im.resize, "Let a picture of another size replace one in an IMG or CIF file");
    import_cmd->add_flag("--strict-scale", im.strict_scale,
                         "Refuse a picture exported with --scale whose blocks are not each of one colour");
    import_cmd->add_option("--palette", palette, "The palette of files that have none of their own (default: the export's)");
    std::optional<std::string> into;
    import_cmd->add_option("--into", into, "The game folder a DIR goes into (default: the one it was exported from)");
    import_cmd->add_option("-j,--jobs", im.jobs, "For DIR: files read and written at once (default: every core)")
        ->check(CLI::Range(1u, 1024u));
    std::string import_compress = "auto";
    import_cmd->add_option("--compress", import_compress,
                           "How changed CIF pictures are stored: auto (as they were, new ones compressed when "
                           "smaller), always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}));

    sheet_options sh;
    CLI::App* sheet_cmd = app.add_subcommand("sheet", "One PNG with every picture of a file and its palette");
    sheet_cmd->add_option("PATH", sh.path, "An IMG, CIF or texture file")->required();
    sheet_cmd->add_option("-o,--output", sh.out, "The PNG file to write")->required();
    sheet_cmd->add_option("--palette", palette, "The palette of a file that has none of its own (default: map.pal beside it)");
    filter_options sheet_filter;
    sheet_filter.add_to(sheet_cmd);

    pack_edit_options pe;
    CLI::App* pack_cmd =
        app.add_subcommand("pack", "A new CIF file (or an IMG file of one picture) from PNG and PCX pictures");
    pack_cmd->add_option("PICTURE", pe.pack.pictures, "PNG and PCX files, or folders of them (in natural order)")
        ->required();
    pack_cmd->add_option("-o,--output", pe.pack.out, "The new file: NAME.CIF, or NAME.IMG for one picture")->required();
    pack_cmd
        ->add_option("--offsets", pe.pack_offsets,
                     "X,Y or centre: the offsets of a picture that has none of its own (default: 0,0)")
        ->type_name("X,Y|centre");
    pack_cmd->add_flag("--force", pe.pack.force, "Replace NEW when it exists (its backup made first)");
    pe.add_common(pack_cmd, quiet);
    CLI::App* edit_cmd =
        app.add_subcommand("edit", "Delete, move, insert pictures of a CIF file or change their offsets");
    edit_cmd->add_option("FILE", pe.edit.file, "The IMG or CIF file to edit")->required();
    pe.add_edit(edit_cmd);
    pe.add_common(edit_cmd, quiet);
    // palette, and export's --expand.
    static const std::map<std::string, vga_expansion> expansions = {
        {"shift", vga_expansion::shift}, {"times4", vga_expansion::times4}, {"round", vga_expansion::round}};
    // Empty when --expand is not given; ex.expand is then left as it was, and the default can
    // depend on the format. The palette command has a single default and needs no optional.
    std::optional<std::string> export_expand;
    export_cmd->add_option("--expand", export_expand,
                           "The game's colours to 8 bits: shift, times4 or round (default: PNG shift, PCX times4)")
        ->check(CLI::IsMember({"shift", "times4", "round"}));
    palette_options pl;
    std::string palette_expand = "shift";
    CLI::App* palette_cmd =
        app.add_subcommand("palette", "A palette to the files of paint programs (.gpl, .pal, .act, .hex, .png) and back");
    palette_cmd->add_option("SOURCE", pl.source, "A palette file, a full-screen IMG, or a PNG or PCX picture with a palette")
        ->required();
    CLI::Option* palette_out =
        palette_cmd->add_option("-o,--output", pl.out, "The file to write, in the format its extension says");
    CLI::Option* palette_into =
        palette_cmd->add_option("--into", pl.into, "The full-screen IMG whose own palette is replaced");
    palette_out->excludes(palette_into);
    // --into always writes the picture's own palette, in the game's form.
    palette_cmd->add_option("--format", pl.format, "The format of the file written: game, gpl, jasc, act, hex or png")
        ->check(CLI::IsMember({"game", "gpl", "jasc", "act", "hex", "png"}))
        ->excludes(palette_into);
    palette_cmd->add_option("--expand", palette_expand, "The game's colours to 8 bits: shift (the default), times4 or round")
        ->check(CLI::IsMember({"shift", "times4", "round"}));
    palette_cmd->add_option("--cell", pl.cell, "A PNG swatch's squares, N x N pixels a colour (default 16)")
        ->check(CLI::Range(1, 64));
    palette_cmd->add_flag("--pad", pl.pad, "Fill a game palette of fewer than 256 colours with black");
    palette_cmd->add_flag("--no-backup", pl.no_backup, "Make no FILE.bak before rewriting a game file");
    palette_cmd->add_flag("-q,--quiet", quiet, "Say nothing but failures (no progress line either)");
    serve_options sv;
    CLI::App* serve_cmd = app.add_subcommand("serve", "The studio: a web page to browse, align and replace the pictures of DIR");
    serve_cmd->add_option("DIR", sv.dir, "The game folder (default: the working folder)");
    serve_cmd->add_option("--port", sv.port, "The port to listen on (default: a free one)")->check(CLI::Range(1, 65535));
    serve_cmd->add_option("--bind", sv.bind, "The address to listen on (default: 127.0.0.1, this machine only)");
    serve_cmd->add_flag("--no-open", sv.no_open, "Do not open the page in a browser");

    // The first argument names the command, unless it is an option of fenpix itself.
    if (argc > 1 && argv[1][0] != '-') {
        // Looked at before CLI11 parses, so that `fenpix lss` is answered with the name that was
        // not known. argc is tested first because there may be no argv[1].
        const std::string command = argv[1];
        bool known = false;
        // An empty filter makes get_subcommands list the declared commands; called without an
        // argument it gives those parsed, and none is yet.
        for (const CLI::App* sub : app.get_subcommands({}))
            known = known || sub->get_name() == command;
        if (!known) {
            complain("unknown command " + command);
            std::fprintf(stderr, "Run with --help for more information.\n");
            return exit_usage;
        }
    }
    try {
        // Help and version requests arrive as exceptions too. Their types derive from ParseError,
        // so they must be caught before it, or --help would end as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // exit() prints the message, through usage_message, and its return value is dropped:
        // scripts see the one code exit_usage for a bad line.
        app.exit(e);
        return exit_usage;
    }
    // Only after parsing, so that help and version texts are still shown, and before any command
    // writes its first line.
    if (quiet && !silence_output())
        return exit_failed;
    ex.quiet = quiet;
    im.quiet = quiet;
    const std::optional<std::filesystem::path> palette_path =
        palette ? std::optional<std::filesystem::path>(*palette) : std::nullopt;

    if (*ls_cmd) {
        if (ls.paths.empty())
            ls.paths.push_back(".");
        ls.filter = ls_filter.filter();
        return run_ls(ls);
    }
    if (*palette_cmd) {
        // Both together were refused by excludes while parsing, so only the case of neither is
        // left to catch.
        if (pl.out.empty() && pl.into.empty()) {
            complain("palette needs -o OUT or --into SCREEN.IMG");
            return exit_usage;
        }
        // at() finds an entry because the option was checked: the words of IsMember are the keys
        // of the map, and a new word has to go into both.
        pl.expand = expansions.at(palette_expand);
        return run_palette(pl);
    }
    if (export_expand)
        ex.expand = expansions.at(*export_expand);
    if (*export_cmd) {
        ex.palette = palette_path;
        ex.filter = export_filter.filter();
        return run_export(ex);
    }
    if (*import_cmd) {
        if (import_compress != "auto")
            im.compress = import_compress == "always" ? record_compression::always : record_compression::never;
        im.palette = palette_path;
        static const std::map<std::string, dither_kind> kinds = {
            {"none", dither_kind::none}, {"ordered", dither_kind::ordered}, {"floyd-steinberg", dither_kind::floyd_steinberg}};
        im.dither = kinds.at(dither);
        // A PICTURE with a FILE names its target already, so --into has nothing to say there;
        // `import DIR --into GAME` is the form it is for.
        if (into) {
            if (import_target) {
                complain("--into goes with a DIR made by export, not with a PICTURE and a FILE");
                return exit_usage;
            }
            im.into = *into;
        }
        // One argument is a DIR, two are a PICTURE and its FILE. Options of the other form are
        // refused as usage errors here, before run_import sees them.
        if (!import_target) {
            if (im.at || im.append) {
                complain("--at and --append need a PICTURE and a FILE");
                return exit_usage;
            }
            im.dir = import_source;
        } else if (im.append_new) {
            complain("--append-new is for a DIR made by export; one PICTURE takes --append");
            return exit_usage;
        } else {
            im.picture = import_source;
            im.target = *import_target;
        }
        return run_import(im);
    }
    if (*pack_cmd || *edit_cmd) {
        static const std::map<std::string, dither_kind> dithers = {{"none", dither_kind::none},
                                                                   {"ordered", dither_kind::ordered},
                                                                   {"floyd-steinberg", dither_kind::floyd_steinberg}};
        // A reference, so what is set here is also what the edit branch copies further down.
        pack_options& pk = pe.pack;
        pk.dither = dithers.at(pe.dither);
        if (pe.palette)
            pk.palette = std::filesystem::path(*pe.palette);
        if (*pack_cmd) {
            // Both spellings are taken. The word is looked for first, as offset_pair would refuse
            // it; when the option is absent neither field is touched.
            if (pe.pack_offsets == "centre" || pe.pack_offsets == "center") {
                pk.centre = true;
            } else if (!pe.pack_offsets.empty()) {
                pk.offsets = offset_pair(pe.pack_offsets);
                if (!pk.offsets) {
                    complain("--offsets " + pe.pack_offsets + ": give X,Y (from -32768 to 32767) or centre");
                    return exit_usage;
                }
            }
            return run_pack(pk);
        }
        edit_options& ed = pe.edit;
        if (!read_edits(edit_cmd, pe))
            return exit_usage;
        // Copied one by one from the shared set: an option that add_common stores in `pack` has no
        // effect on edit until it has a line here as well.
        ed.dither = pk.dither;
        ed.transparent = pk.transparent;
        ed.palette = pk.palette;
        ed.compress = pk.compress;
        ed.no_backup = pk.no_backup;
        return run_edit(ed);
    }
    if (*serve_cmd)
        return run_serve(sv);
    // What is left is sheet, by the rule of exactly one command. A new command needs its test
    // above this point, or it would run as a sheet.
    sh.palette = palette_path;
    sh.filter = sheet_filter.filter();
    return run_sheet(sh);
}

}  // namespace
