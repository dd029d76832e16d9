#pragma once
// A program run with a pseudo-terminal as its controlling terminal and its
// standard input, output and error, the way a person's terminal runs it. The
// terminal's own side stays open, so its settings can be read during and after
// the run; a reply to the terminal's attributes question can be given, as a
// terminal emulator would answer it.
#include <sys/types.h>
#include <termios.h>
#include <map>
#include <string>
#include <vector>

struct pty_options {
    std::map<std::string, std::string> env;  // over this process's environment; "" removes a variable
    int columns = 100;
    int rows = 40;
    int pixel_width = 0;   // the window in pixels, as a graphical terminal reports it
    int pixel_height = 0;
    std::string attributes_reply;  // sent whenever the program asks "ESC [ c"; empty: never answered
    std::string folder;            // the working folder; empty: this one
    std::string typed_ahead;       // typed before the program starts, while the terminal is cooked
};

class pty_session {
public:
    pty_session(const std::vector<std::string>& argv, const pty_options& options);
    ~pty_session();
    pty_session(const pty_session&) = delete;
    pty_session& operator=(const pty_session&) = delete;

    bool started() const { return pid_ > 0; }
    void type(const std::string& keys);
    // Waits (with a generous guard against a hang) until the output holds `text`
    // after `from`; false when it never came.
    bool output_shows(const std::string& text, size_t from = 0);
    // A new window size; the program gets SIGWINCH.
    void resize(int columns, int rows, int pixel_width, int pixel_height);
    void signal(int sig);
    termios settings() const;
    const termios& initial() const { return initial_; }
    // Waits for the end and returns the wait status.
    int finish();
    // finish() gave up waiting and killed the program.
    bool hung() const { return hung_; }
    pid_t pid() const { return pid_; }
    // The program's first child (the job of a program that runs its work as one),
    // once there is one; -1 when none came.
    pid_t child() const;
    // `pid` has really stopped (not just put the terminal back on its way). The
    // output is read meanwhile, as a terminal reads it, so no write waits for room.
    bool stops(pid_t pid);
    const std::string& output();

private:
    void drain();

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    termios initial_{};
    std::string attributes_reply_;
    size_t questions_answered_ = 0;
    std::string output_;
    bool hung_ = false;
};

// The same termios flags and control characters that matter to a person.
bool same_terminal_settings(const termios& a, const termios& b);
