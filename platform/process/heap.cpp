#include "platform/process/heap.h"
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// In the fuzz build AddressSanitizer is told that the guard bytes are out of
// bounds, so a step past a block is reported where it happens, not only later by
// the heap check.
#if defined(FENVIEW_HEAP_POISON) && __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#define GUARD_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define GUARD_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define GUARD_POISON(p, n) ((void)(p), (void)(n))
#define GUARD_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// Each block: a header, a front guard, the caller's bytes, a back guard.
// Live blocks are kept in a list so the heap check can walk every guard.
namespace {

constexpr size_t guard_bytes = 16;
constexpr uint8_t guard_value = 0xA5;

struct block_header {
    block_header* prev;
    block_header* next;
    size_t bytes;
    uint64_t magic;
};
constexpr uint64_t header_magic = 0x46454E48454150ULL;  // "FENHEAP"
constexpr size_t header_room = (sizeof(block_header) + 15) / 16 * 16;

block_header* live = nullptr;
size_t held_bytes = 0;
size_t peak_bytes = 0;
bool ever_allocated = false;
bool limit_known = false;
long limit_bytes = 0;

long heap_limit()
{
    if (!limit_known) {
        limit_known = true;
        const char* setting = std::getenv("FENVIEW_HEAP_LIMIT");
        char* end = nullptr;
        long long value = setting ? std::strtoll(setting, &end, 10) : -1;
        if (setting && end != setting && value >= 0) {
            limit_bytes = static_cast<long>(value);
        } else {
            const long pages = sysconf(_SC_AVPHYS_PAGES);
            const long page_size = sysconf(_SC_PAGESIZE);
            limit_bytes = (pages > 0 && page_size > 0) ? pages * page_size : 0x7FFFFFFFL;
        }
    }
    return limit_bytes;
}

uint8_t* user_bytes(block_header* h) { return reinterpret_cast<uint8_t*>(h) + header_room + guard_bytes; }

block_header* header_of(void* block)
{
    return reinterpret_cast<block_header*>(static_cast<uint8_t*>(block) - guard_bytes - header_room);
}

bool guards_intact(const block_header* h)
{
    if (h->magic != header_magic)
        return false;
    const uint8_t* front = reinterpret_cast<const uint8_t*>(h) + header_room;
    const uint8_t* back = front + guard_bytes + h->bytes;
    GUARD_UNPOISON(front, guard_bytes);
    GUARD_UNPOISON(back, guard_bytes);
    bool intact = true;
    for (size_t i = 0; i < guard_bytes; ++i)
        if (front[i] != guard_value || back[i] != guard_value)
            intact = false;
    GUARD_POISON(front, guard_bytes);
    GUARD_POISON(back, guard_bytes);
    return intact;
}

}  // namespace

void heap_set_limit(long bytes)
{
    limit_known = bytes >= 0;
    limit_bytes = bytes;
}

size_t heap_peak_bytes()
{
    return peak_bytes;
}

void heap_reset_peak()
{
    peak_bytes = held_bytes;
}

void* heap_alloc(size_t bytes)
{
    const long limit = heap_limit();
    if (bytes > static_cast<size_t>(limit) || held_bytes > static_cast<size_t>(limit) - bytes)
        return nullptr;
    if (bytes > SIZE_MAX - header_room - 2 * guard_bytes)
        return nullptr;
    auto* raw = static_cast<uint8_t*>(std::malloc(header_room + 2 * guard_bytes + bytes));
    if (!raw)
        return nullptr;
    auto* h = reinterpret_cast<block_header*>(raw);
    h->prev = nullptr;
    h->next = live;
    h->bytes = bytes;
    h->magic = header_magic;
    if (live)
        live->prev = h;
    live = h;
    std::memset(raw + header_room, guard_value, guard_bytes);
    std::memset(user_bytes(h), 0, bytes);
    std::memset(user_bytes(h) + bytes, guard_value, guard_bytes);
    GUARD_POISON(raw + header_room, guard_bytes);
    GUARD_POISON(user_bytes(h) + bytes, guard_bytes);
    held_bytes += bytes;
    if (held_bytes > peak_bytes)
        peak_bytes = held_bytes;
    ever_allocated = true;
    return user_bytes(h);
}

void heap_free(void* block)
{
    if (!block)
        return;
    block_header* h = header_of(block);
    if (h->prev)
        h->prev->next = h->next;
    else
        live = h->next;
    if (h->next)
        h->next->prev = h->prev;
    held_bytes -= h->bytes;
    h->magic = 0;
    GUARD_UNPOISON(h, header_room + 2 * guard_bytes + h->bytes);
    std::free(h);
}

long farcoreleft()
{
    return heap_limit() - static_cast<long>(held_bytes);
}

int farheapcheck()
{
    if (!ever_allocated)
        return 1;
    for (const block_header* h = live; h; h = h->next)
        if (!guards_intact(h))
            return -1;
    return 2;
}
