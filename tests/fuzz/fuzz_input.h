#pragma once
// What every fuzz target shares. The readers take file names, so each input is
// written to a file first, in a folder of the process's own that is made once
// and is also the working folder (the texture reader writes texerr.txt there,
// the font is looked up there).
//
// Every replacement of a file still goes through the files layer, without fsync.
//
// After each input the program's heap must hold what it held before and its
// guards must be whole: a leak or a write past a block stops the run.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "platform/files/files.h"
#include "platform/files/files_testing.h"
#include "platform/process/heap.h"

namespace fuzz {

inline void remove_folder();

inline const std::string& folder()
{
    // Never destroyed: the folder is removed at exit, after statics are gone.
    static const std::string* made = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fenview-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
            std::perror("fenview fuzz: no folder of its own");
            std::abort();
        }
        std::atexit(remove_folder);
        // Nothing here must survive a power cut: skipping fsync keeps the targets fast.
        static file_ops no_sync;
        no_sync.sync = [](int) { return 0; };
        set_file_ops(&no_sync);
        return new std::string(pattern);
    }();
    return *made;
}

inline void remove_folder()
{
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
}

// For targets that run the writers: the writers' files go to the folder. No
// questions are installed, so the PCX writer never replaces a file there.
inline void prepare_writers()
{
    (void)folder();
}

// Writes the bytes as `name` in the folder (the working folder); aborts when it cannot.
inline void write_file(const char* name, const uint8_t* data, size_t size)
{
    (void)folder();
    FILE* f = std::fopen(name, "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(name);
        std::abort();
    }
}

inline std::vector<uint8_t> read_file(const char* name)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(name, "rb")) {
        uint8_t chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

inline void remove_file(const char* name)
{
    std::remove(name);
}

// A condition the target expects of the program; a failure is a finding.
#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #cond);       \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

// Holds the heap's state at the start of an input and checks it at the end.
class heap_scope {
public:
    heap_scope() : free_before_(farcoreleft()) {}
    ~heap_scope()
    {
        FUZZ_CHECK(farheapcheck() != -1);          // no guard damaged
        FUZZ_CHECK(farcoreleft() == free_before_);  // everything given back
    }
    heap_scope(const heap_scope&) = delete;
    heap_scope& operator=(const heap_scope&) = delete;

private:
    long free_before_;
};

}  // namespace fuzz
