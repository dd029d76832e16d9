#define FENVIEW_CHAFA_LIBRARY_ITSELF
#include "platform/loading/chafa_library.h"
#include <string>
#include "platform/loading/library_loader.h"

chafa_functions chafa_library = {};

namespace {

bool loaded = false;
std::string load_error;

}  // namespace

bool load_chafa()
{
    if (loaded)
        return true;
#if FENVIEW_LINKED_LIBRARIES
    // Linked the ordinary way: the table points at the functions themselves.
#define FENVIEW_CHAFA_TAKE(name) chafa_library.name = &::chafa_##name;
    FENVIEW_CHAFA_FUNCTIONS(FENVIEW_CHAFA_TAKE)
#undef FENVIEW_CHAFA_TAKE
    chafa_library.string_free = &::g_string_free;
    loaded = true;
    return true;
#else
    // The run-time name of libchafa; the development link name as a last resort.
    library_loader library;
    if (!library.open({"libchafa.so.0", "libchafa.so"})) {
        load_error = library.error();
        return false;
    }
    chafa_functions found = {};
#define FENVIEW_CHAFA_FIND(name) library.find(found.name, "chafa_" #name);
    FENVIEW_CHAFA_FUNCTIONS(FENVIEW_CHAFA_FIND)
#undef FENVIEW_CHAFA_FIND
    // dlsym on the library's handle searches the libraries it links too.
    library.find(found.string_free, "g_string_free");
    if (library.missing()) {
        load_error = std::string("libchafa has no ") + library.missing() + " (older than 1.6?)";
        library.close();
        return false;
    }
    load_error.clear();
    chafa_library = found;
    loaded = true;
    return true;
#endif
}

const char* chafa_load_error()
{
    return load_error.c_str();
}
