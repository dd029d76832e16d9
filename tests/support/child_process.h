#pragma once
// Runs a piece of a test in a forked child with keys on its standard input, for
// code that reads the keyboard or ends the process. The child starts from this
// process's state, so keys read elsewhere never leak into it.
#include <functional>
#include <string>

struct child_result {
    int status = -1;  // the child's exit code, -1 when it did not exit
    std::string out;  // what it printed on standard output
};

struct child_setup {
    std::string folder = {};   // the child's working folder; empty: this one
    int terminal_master = -1;  // when given, standard output goes to this pseudo-terminal
                               // and is read back while the child runs
};

// `body` returns the child's exit code. Standard input is `keys`, then end of input.
child_result run_in_child(const std::string& keys, const std::function<int()>& body, const child_setup& setup = {});
