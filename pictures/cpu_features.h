#pragma once
// Whether this processor runs SSSE3 and POPCNT, for the codecs' fast paths.
// glibc keeps what the loader learnt of the processor at start; asking it costs
// no cpuid instruction of our own (each one traps to the host in a virtual
// machine) and pulls in no start-up probe of the compiler's runtime, which ran
// its own cpuid calls in every run, fast path used or not.
#if defined(__x86_64__) || defined(__i386__)
#if defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
// The header says _Bool, which clang takes in C only.
#if defined(__clang__)
#define _Bool bool  // NOLINT(bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
inline bool cpu_runs_ssse3() { return CPU_FEATURE_ACTIVE(SSSE3); }
inline bool cpu_runs_popcnt() { return CPU_FEATURE_ACTIVE(POPCNT); }
#else
inline bool cpu_runs_ssse3() { return __builtin_cpu_supports("ssse3"); }
inline bool cpu_runs_popcnt() { return __builtin_cpu_supports("popcnt"); }
#endif
#endif
