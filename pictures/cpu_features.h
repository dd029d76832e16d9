#pragma once
// Whether this processor runs SSSE3 and POPCNT, for the codecs' fast paths.
// Asked of the processor itself the first time a fast path may be taken, not at
// every program's start: the compiler runtime's own probe (behind
// __builtin_cpu_supports) runs a series of cpuid instructions in a constructor of
// every run, and in a virtual machine each one traps to the host.
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

inline unsigned cpuid_leaf1_ecx()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) ? c : 0;
}
inline bool cpu_runs_ssse3() { return (cpuid_leaf1_ecx() & bit_SSSE3) != 0; }
inline bool cpu_runs_popcnt() { return (cpuid_leaf1_ecx() & bit_POPCNT) != 0; }
#endif
