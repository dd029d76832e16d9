/*
 * Keeps the handle of the first name that dlopen accepts, until close() drops it.
 */
#include "platform/loading/library_loader.h"

bool library_loader::open(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        // RTLD_NOW makes an unresolved symbol fail here, not at a later call.
        handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle_)
            return true;
        const char* why = dlerror();
        if (error_.empty())
            error_ = why ? why : std::string(name) + " could not be loaded";
    }
    return false;
}

void library_loader::close()
{
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
}
