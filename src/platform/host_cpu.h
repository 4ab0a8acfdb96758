// What the host's processor offers beyond what every machine of its kind has,
// as far as the scans of memory make use of it.
#pragma once

namespace telvix {

// Whether the processor has AVX2 and the bit operations of BMI1 and BMI2,
// and the system lets programs use them. Costs nothing to ask: the answer was
// found when the process started.
bool host_has_avx2();

}  // namespace telvix
