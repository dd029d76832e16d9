// A test program around the console module and the questions that read its
// keys, run by the console tests on a pipe or under a pseudo-terminal.
//
//   console_probe keys COUNT [bug=CODE] [quit=CODE] [screen] [hide] [job]
//       prints "ready PID", then each key code on a line of its own; COUNT 0 reads
//       until the quit key; bug=CODE ends through bug() on that key, with an exit
//       hook that reports "terminal cooked" or "raw" during the report; screen opens
//       the screen first; hide hides the cursor; job runs the keys in a process
//       group of its own in the foreground, the way a shell starts a job;
//       closed_output sends the output into a pipe nobody reads once ready;
//       temporary=PATH reads the keys while replacing PATH, so the files
//       layer holds a temporary file beside it all the while.
//   console_probe words COUNT MAX
//       COUNT times: prints "\n> ", reads a word, reports "TRUE [word]" on stderr.
//   console_probe ask QUESTION[,QUESTION...] COUNT [display]
//       prints "ready PID", then COUNT times asks each QUESTION in turn and prints
//       "answer ..." for each:
//       yes_no, yes_no_enter, export (the key: 89 for Y), any_key ("code,scan"),
//       continue, field:LENGTH, word:MAX, overwrite ("TRUE [name]"; the probe works
//       in a folder of its own that holds OLD.PCX and TWO.PCX, and starts from
//       OLD.PCX), report (after the key). display asks in the graphics form.
//   console_probe output STEP...
//       text:BYTES goto:X,Y clear textmode hide show; after each step the cursor
//       place "X,Y" is reported on stderr.
//   console_probe sanitize TEXT
#include <sys/wait.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include <termios.h>
#include "driver/questions.h"
#include "platform/console/console.h"
#include "platform/files/files.h"
#include "platform/process/exit_hooks.h"
#include "platform/screens/screen.h"
#include "util/genutil.h"
#include "probe_job.h"

namespace {

// Registered before the first key read, so the fatal report runs it after the
// console's own hook: it tells whether the terminal was back by then.
void report_terminal()
{
    termios t{};
    if (tcgetattr(STDIN_FILENO, &t) == 0)
        con_printf("terminal %s\n", (t.c_lflag & ICANON) ? "cooked" : "raw");
}

int keys(int argc, char** argv)
{
    const int count = std::atoi(argv[2]);
    int bug_key = -1, quit_key = -1;
    bool job = false, screen = false, hide = false, closed_output = false;
    std::string temporary;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("bug=", 0) == 0)
            bug_key = std::atoi(arg.c_str() + 4);
        else if (arg.rfind("quit=", 0) == 0)
            quit_key = std::atoi(arg.c_str() + 5);
        else if (arg == "job")
            job = true;
        else if (arg == "screen")
            screen = true;
        else if (arg == "hide")
            hide = true;
        else if (arg == "closed_output")
            closed_output = true;
        else if (arg.rfind("temporary=", 0) == 0)
            temporary = arg.substr(10);
    }
    if (job)
        become_job();
    if (screen) {
        static uint8_t pixels[SCREEN_WIDTH * SCREEN_HEIGHT];
        static uint8_t palette[768];
        if (!screen_open(pixels, palette))
            return 2;
    }
    if (hide)
        con_show_cursor(FALSE);
    if (bug_key >= 0)
        add_exit_hook(report_terminal);
    con_printf("ready %d\n", static_cast<int>(getpid()));
    if (closed_output) {
        std::fflush(stdout);
        int p[2];
        if (pipe(p) != 0)
            return 3;
        close(p[0]);
        dup2(p[1], STDOUT_FILENO);
    }
    const auto read_keys = [&] {
        for (int i = 0; count == 0 || i < count; ++i) {
            const int key = con_getch();
            con_printf("%d\n", key);
            if (key == bug_key)
                bug("Probe stopped", "key %d", key);
            if (key == quit_key)
                break;
        }
    };
    if (temporary.empty())
        read_keys();
    else if (!replace_file(name_policy::dos, temporary.c_str(), [&](FILE* f) {
                 read_keys();
                 return file_write(f, "new", 3);
             }))
        return 4;
    if (screen)
        screen_close();
    return 0;
}

int words(char** argv)
{
    const int count = std::atoi(argv[2]);
    const size_t max_chars = static_cast<size_t>(std::atoi(argv[3]));
    char word[256];
    for (int i = 0; i < count; ++i) {
        con_printf("\n> ");
        const boolean ok = read_word(word, max_chars);
        std::fflush(stdout);
        std::fprintf(stderr, "%s [%s]\n", ok ? "TRUE" : "FALSE", word);
    }
    return 0;
}

// A folder of its own with two files that the overwrite question finds in its way.
bool enter_scratch_folder()
{
    std::string folder = (std::filesystem::temp_directory_path() / "console_probe_XXXXXX").string();
    if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0)
        return false;
    for (const char* name : {"OLD.PCX", "TWO.PCX"}) {
        FILE* f = std::fopen(name, "wb");
        if (!f)
            return false;
        std::fputs(name, f);
        std::fclose(f);
    }
    return true;
}

void leave_scratch_folder()
{
    char folder[256];
    if (!getcwd(folder, sizeof folder))
        return;
    for (const char* name : {"OLD.PCX", "TWO.PCX"})
        std::remove(name);
    if (chdir("/") == 0)
        rmdir(folder);
}

std::string answer_to(const run_settings& settings, const std::string& question)
{
    char text[256] = {};
    if (question == "yes_no")
        return std::to_string(yes_no_wait());
    if (question == "yes_no_enter")
        return std::to_string(yes_no_wait(TRUE));
    if (question == "export")
        return std::to_string(export_question(settings, "P.CIF", "OUT.PCX"));
    if (question == "continue")
        return continue_after_any_key(settings) ? "TRUE" : "FALSE";
    if (question == "any_key") {
        const key_event key = any_key_wait();
        return std::to_string(key.code) + "," + std::to_string(key.scan);
    }
    if (question == "report") {
        report_not_written(settings, "OUT.PCX");
        return "done";
    }
    boolean ok = FALSE;
    int length = 0;
    if (std::sscanf(question.c_str(), "field:%d", &length) == 1 && length >= 0 && length < 200) {
        ok = edit_scanf(-1, -1, length, text);
    } else if (std::sscanf(question.c_str(), "word:%d", &length) == 1 && length >= 0 && length < 200) {
        ok = read_word(text, static_cast<size_t>(length));
    } else if (question == "overwrite") {
        std::strcpy(text, "OLD.PCX");
        ok = overwrite(settings, text, sizeof text);
    } else {
        return "unknown question";
    }
    return std::string(ok ? "TRUE [" : "FALSE [") + text + "]";
}

int ask(char** argv, bool graphics)
{
    std::vector<std::string> questions;
    std::stringstream list(argv[2]);
    for (std::string question; std::getline(list, question, ',');)
        questions.push_back(question);
    const int count = std::atoi(argv[3]);
    const bool in_folder = std::string(argv[2]).find("overwrite") != std::string::npos;
    if (in_folder && !enter_scratch_folder())
        return 3;
    run_settings settings;
    settings.display = as_boolean(graphics);
    con_printf("ready %d\n", static_cast<int>(getpid()));
    for (int i = 0; i < count; ++i) {
        for (const std::string& question : questions) {
            const std::string answer = answer_to(settings, question);
            con_printf("\nanswer %s\n", answer.c_str());
        }
    }
    if (in_folder)
        leave_scratch_folder();
    return 0;
}

int output(int argc, char** argv)
{
    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        int x = 0, y = 0;
        if (step.rfind("text:", 0) == 0)
            con_write(step.c_str() + 5, step.size() - 5);
        else if (std::sscanf(step.c_str(), "goto:%d,%d", &x, &y) == 2)
            con_gotoxy(x, y);
        else if (step == "clear")
            con_clear();
        else if (step == "textmode")
            con_textmode();
        else if (step == "hide")
            con_show_cursor(FALSE);
        else if (step == "show")
            con_show_cursor(TRUE);
        else
            return 2;
        std::fflush(stdout);
        std::fprintf(stderr, "%d,%d\n", con_wherex(), con_wherey());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keys" && argc >= 3)
        return keys(argc, argv);
    if (command == "words" && argc >= 4)
        return words(argv);
    if (command == "ask" && argc >= 4)
        return ask(argv, argc >= 5 && std::string(argv[4]) == "display");
    if (command == "output")
        return output(argc, argv);
    if (command == "sanitize" && argc >= 3) {
        std::string text = argv[2];
        con_sanitize_for_terminal(text.data());
        con_write(text.c_str(), text.size());
        return 0;
    }
    return 2;
}
