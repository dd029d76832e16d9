#include "platform/process/exit_hooks.h"
#include <algorithm>
#include <array>

namespace {
constexpr size_t max_hooks = 16;
std::array<exit_hook, max_hooks> hooks{};
size_t hook_count = 0;
}

void add_exit_hook(exit_hook hook)
{
    if (std::find(hooks.begin(), hooks.begin() + hook_count, hook) != hooks.begin() + hook_count)
        return;
    if (hook_count < max_hooks)
        hooks[hook_count++] = hook;
}

void remove_exit_hook(exit_hook hook)
{
    auto end = hooks.begin() + hook_count;
    auto it = std::find(hooks.begin(), end, hook);
    if (it == end)
        return;
    std::move(it + 1, end, it);
    --hook_count;
}

void run_exit_hooks()
{
    // Newest first; each hook is taken off before it runs, so a hook that fails
    // and ends up here again does not run twice.
    while (hook_count > 0) {
        exit_hook hook = hooks[--hook_count];
        hook();
    }
}
