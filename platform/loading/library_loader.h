#pragma once
// What the run-time loaders of libchafa, SDL2 and libpng share: open the first of
// a library's names that loads, look its functions up into a table, and keep the
// reason when either fails. The library stays loaded to the end of the process.
#include <dlfcn.h>
#include <initializer_list>
#include <string>

class library_loader {
public:
    // Opens the first of `names` that loads. The later names are last resorts
    // (the development link name), so the loader's message about the first is
    // the one kept in error().
    bool open(std::initializer_list<const char*> names);

    // Points `function` at the library's `name`; after the first one missing,
    // looks up nothing more.
    template <class F>
    void find(F& function, const char* name)
    {
        if (missing_ || !handle_)
            return;
        function = reinterpret_cast<F>(dlsym(handle_, name));
        if (!function)
            missing_ = name;
    }

    // The first function the library lacks, or null when it has all asked for.
    const char* missing() const { return missing_; }
    // Lets go of a library that lacked a function.
    void close();
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    const char* missing_ = nullptr;
    std::string error_;
};
