#include "textures/texture.h"
#include "platform/process/heap.h"

boolean istexture(const unsigned i)
{
    return as_boolean(i != 0x0080);
}

void TEXTURE_TYPE::init()
{
    *this = {};
    for (auto& row : groups)
        row[0] = -1;
}

void TEXTURE_TYPE::destroy()
{
    // All 100 slots, whatever the count: a load that failed half way leaves
    // headers and pictures (some without pixels) anywhere in the prefix.
    for (int i = 0; i < max_texture_entries; ++i) {
        heap_delete(pics[i]);  // the picture's destructor frees its pixels
        pics[i] = nullptr;
        heap_delete(header[i]);
        header[i] = nullptr;
    }
    heap_free(extra_file);
    init();
}
