#include "platform/host_cpu.h"

#if defined(__x86_64__) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
// The header is written in C: its _Bool is C++'s bool, which clang does not
// take on its own.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define TELVIX_LIBC_CPU_FEATURES 1
#endif
#endif

namespace telvix {

#if defined(TELVIX_LIBC_CPU_FEATURES)

// The C library found out at start-up, to choose its own routines: asking it
// again takes no instruction that a virtual machine's host must answer.
bool host_has_avx2() {
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2);
}

#elif defined(__x86_64__) && defined(__GNUC__)

bool host_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2");
}

#else

bool host_has_avx2() { return false; }

#endif

}  // namespace telvix
