// fenpix: whole folders of the game's pictures to PNG and back, with no questions.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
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
    std::vector<std::string> exclude;
    std::vector<std::string> kinds;

    void add_to(CLI::App* command)
    {
        command->add_option("--exclude", exclude, "Leave out files and folders whose names match GLOB (again for more)")
            ->type_name("GLOB")
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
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
        for (std::string k : kinds) {
            for (char& c : k)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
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
    errno = 0;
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

}  // namespace

int main(int argc, char** argv)  // NOLINT(bugprone-exception-escape)
{
    return with_output_written(run_command(argc, argv));
}

namespace {

// An exception that gets out is a fault of ours: terminate reports it and the run fails.
int run_command(int argc, char** argv)  // NOLINT(bugprone-exception-escape)
{
    // Named here, so that the usage lines say "fenpix" and not the path it was started by.
    CLI::App app{"fenpix: the game's IMG, CIF and texture files to PNG and back", "fenpix"};
    app.set_version_flag("--version", "fenpix " FENPIX_VERSION);
    app.require_subcommand(1, 1);
    app.failure_message(usage_message);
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
    bool quiet = false;
    export_cmd->add_flag("-q,--quiet", quiet, "Say nothing on standard output; failures are still said");
    export_cmd->add_flag("--force", ex.force, "Replace output files edited since an earlier export into the folder");
    filter_options export_filter;
    export_filter.add_to(export_cmd);

    import_options im;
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
    import_cmd->add_flag("-q,--quiet", quiet, "Say nothing on standard output; failures are still said");
    import_cmd->add_flag("--no-backup", im.no_backup, "Make no FILE.bak before rewriting FILE");
    import_cmd->add_flag("--resize", im.resize, "Let a picture of another size replace one in an IMG or CIF file");
    import_cmd->add_flag("--strict-scale", im.strict_scale,
                         "Refuse a picture exported with --scale whose blocks are not each of one colour");
    import_cmd->add_option("--palette", palette, "The palette of files that have none of their own (default: the export's)");
    std::optional<std::string> into;
    import_cmd->add_option("--into", into, "The game folder a DIR goes into (default: the one it was exported from)");

    sheet_options sh;
    CLI::App* sheet_cmd = app.add_subcommand("sheet", "One PNG with every picture of a file and its palette");
    sheet_cmd->add_option("PATH", sh.path, "An IMG, CIF or texture file")->required();
    sheet_cmd->add_option("-o,--output", sh.out, "The PNG file to write")->required();
    sheet_cmd->add_option("--palette", palette, "The palette of a file that has none of its own (default: map.pal beside it)");
    filter_options sheet_filter;
    sheet_filter.add_to(sheet_cmd);

    serve_options sv;
    CLI::App* serve_cmd = app.add_subcommand("serve", "The studio: a web page to browse, align and replace the pictures of DIR");
    serve_cmd->add_option("DIR", sv.dir, "The game folder (default: the working folder)");
    serve_cmd->add_option("--port", sv.port, "The port to listen on (default: a free one)")->check(CLI::Range(1, 65535));
    serve_cmd->add_option("--bind", sv.bind, "The address to listen on (default: 127.0.0.1, this machine only)");
    serve_cmd->add_flag("--no-open", sv.no_open, "Do not open the page in a browser");

    // The first argument names the command, unless it is an option of fenpix itself.
    if (argc > 1 && argv[1][0] != '-') {
        const std::string command = argv[1];
        bool known = false;
        for (const CLI::App* sub : app.get_subcommands({}))
            known = known || sub->get_name() == command;
        if (!known) {
            complain("unknown command " + command);
            std::fprintf(stderr, "Run with --help for more information.\n");
            return exit_usage;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return exit_usage;
    }
    if (quiet && !silence_output())
        return exit_failed;
    const std::optional<std::filesystem::path> palette_path =
        palette ? std::optional<std::filesystem::path>(*palette) : std::nullopt;

    if (*ls_cmd) {
        if (ls.paths.empty())
            ls.paths.push_back(".");
        ls.filter = ls_filter.filter();
        return run_ls(ls);
    }
    if (*export_cmd) {
        ex.palette = palette_path;
        ex.filter = export_filter.filter();
        return run_export(ex);
    }
    if (*import_cmd) {
        im.palette = palette_path;
        static const std::map<std::string, dither_kind> kinds = {
            {"none", dither_kind::none}, {"ordered", dither_kind::ordered}, {"floyd-steinberg", dither_kind::floyd_steinberg}};
        im.dither = kinds.at(dither);
        if (into) {
            if (import_target) {
                complain("--into goes with a DIR made by export, not with a PICTURE and a FILE");
                return exit_usage;
            }
            im.into = *into;
        }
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
    if (*serve_cmd)
        return run_serve(sv);
    sh.palette = palette_path;
    sh.filter = sheet_filter.filter();
    return run_sheet(sh);
}

}  // namespace
