// Byte counts in binary units, as the summary's chart shows them.
#pragma once

#include <cstdint>
#include <string>

namespace telvix {

// "0 B" to "1023 B", then "1.0 KiB" up to EiB with one decimal, rounded half
// up.
std::string human_bytes(std::int64_t bytes);

}  // namespace telvix
