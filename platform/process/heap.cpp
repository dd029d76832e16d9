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
// A heap keeps its live blocks in a list so its check can walk every guard.
struct heap::block_header {
    block_header* prev;
    block_header* next;
    heap* owner;
    size_t bytes;
    uint64_t magic;
};

namespace {

constexpr size_t guard_bytes = 16;
constexpr uint8_t guard_value = 0xA5;
constexpr uint64_t header_magic = 0x46454E48454150ULL;  // "FENHEAP"
using header = heap::block_header;

}  // namespace

namespace {
constexpr size_t header_room = (sizeof(header) + 15) / 16 * 16;

uint8_t* user_bytes(header* h) { return reinterpret_cast<uint8_t*>(h) + header_room + guard_bytes; }

header* header_of(void* block)
{
    return reinterpret_cast<header*>(static_cast<uint8_t*>(block) - guard_bytes - header_room);
}

bool guards_intact(const header* h)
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

long available_memory()
{
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    return (pages > 0 && page_size > 0) ? pages * page_size : 0x7FFFFFFFL;
}

}  // namespace

namespace {
#if defined(NDEBUG)
constexpr int default_scribble = heap::no_scribble;
#else
constexpr int default_scribble = heap::scribble_byte;
#endif
}  // namespace

heap::heap(long limit_bytes)
    : limit_known_(limit_bytes >= 0), limit_bytes_(limit_bytes >= 0 ? limit_bytes : 0), scribble_(default_scribble)
{
}

heap::~heap()
{
    // Blocks still held outlive their heap only in a run that is ending; they are
    // let go with it, and heap_free of one then finds no heap to tell.
    std::lock_guard<std::mutex> guard(lock_);
    for (header* h = live_; h; h = h->next)
        h->owner = nullptr;
}

long heap::limit_locked()
{
    if (!limit_known_) {
        limit_known_ = true;
        limit_bytes_ = available_memory();
    }
    return limit_bytes_;
}

void heap::set_limit(long bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    limit_known_ = bytes >= 0;
    limit_bytes_ = bytes >= 0 ? bytes : 0;
}

size_t heap::peak_bytes()
{
    std::lock_guard<std::mutex> guard(lock_);
    return peak_bytes_;
}

void heap::reset_peak()
{
    std::lock_guard<std::mutex> guard(lock_);
    peak_bytes_ = held_bytes_;
}

void* heap::alloc(size_t bytes)
{
    return alloc_filled(bytes, false);
}

void* heap::alloc_zeroed(size_t bytes)
{
    return alloc_filled(bytes, true);
}

void heap::set_scribble(int value)
{
    std::lock_guard<std::mutex> guard(lock_);
    scribble_ = value < 0 ? no_scribble : (value & 0xFF);
}

// A block of zeros, or of the scribble byte, or left as malloc gives it.
void* heap::alloc_filled(size_t bytes, bool zeroed)
{
    if (bytes > SIZE_MAX - header_room - 2 * guard_bytes)
        return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    const long limit = limit_locked();
    if (bytes > static_cast<size_t>(limit) || held_bytes_ > static_cast<size_t>(limit) - bytes)
        return nullptr;
    auto* raw = static_cast<uint8_t*>(std::malloc(header_room + 2 * guard_bytes + bytes));
    if (!raw)
        return nullptr;
    auto* h = reinterpret_cast<header*>(raw);
    h->prev = nullptr;
    h->next = live_;
    h->owner = this;
    h->bytes = bytes;
    h->magic = header_magic;
    if (live_)
        live_->prev = h;
    live_ = h;
    std::memset(raw + header_room, guard_value, guard_bytes);
    if (zeroed)
        std::memset(user_bytes(h), 0, bytes);
    else if (scribble_ != no_scribble)
        std::memset(user_bytes(h), scribble_, bytes);
    std::memset(user_bytes(h) + bytes, guard_value, guard_bytes);
    GUARD_POISON(raw + header_room, guard_bytes);
    GUARD_POISON(user_bytes(h) + bytes, guard_bytes);
    held_bytes_ += bytes;
    if (held_bytes_ > peak_bytes_)
        peak_bytes_ = held_bytes_;
    ever_allocated_ = true;
    return user_bytes(h);
}

void heap::release(header* h)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (h->prev)
        h->prev->next = h->next;
    else
        live_ = h->next;
    if (h->next)
        h->next->prev = h->prev;
    held_bytes_ -= h->bytes;
}

void heap_free(void* block)
{
    if (!block)
        return;
    header* h = header_of(block);
    if (h->owner)
        h->owner->release(h);
    h->magic = 0;
    GUARD_UNPOISON(h, header_room + 2 * guard_bytes + h->bytes);
    std::free(h);
}

long heap::core_left()
{
    std::lock_guard<std::mutex> guard(lock_);
    return limit_locked() - static_cast<long>(held_bytes_);
}

int heap::check()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!ever_allocated_)
        return 1;
    for (const header* h = live_; h; h = h->next)
        if (!guards_intact(h))
            return -1;
    return 2;
}

namespace {

long limit_from_environment()
{
    const char* setting = std::getenv("FENVIEW_HEAP_LIMIT");
    char* end = nullptr;
    const long long value = setting ? std::strtoll(setting, &end, 10) : -1;
    return (setting && end != setting && value >= 0) ? static_cast<long>(value) : heap::measured;
}

}  // namespace

heap& program_heap()
{
    // Never destroyed: blocks may be freed by exit hooks after main returns.
    static heap* const the_heap = new heap(limit_from_environment());
    return *the_heap;
}
