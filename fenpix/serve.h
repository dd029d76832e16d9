#pragma once
// fenpix serve: the studio, a web page over the game files of a folder.
#include <optional>
#include <string>

struct serve_options {
    std::string dir = ".";
    int port = 0;  // 0: a free one
    std::string bind = "127.0.0.1";
    bool no_open = false;  // never start a browser
};
int run_serve(const serve_options& options);
