#pragma once

#include <cstdint>

#include "common/text.h"
#include "platform/process.h"

namespace telvix {

// The value of the environment variable `name` (exact-case match, value taken
// whole), or "" when there is none. RunError 5 for an empty name or one that
// holds a blank or an equals sign.
Text environment_value(const Environment& environment, const Text& name);
// The same look-up without raising: `*failure` takes the RunError number (0
// when there is none), and the value is then "".
Text environment_value_or_failure(const Environment& environment, const Text& name,
                                  std::int16_t* failure);

}  // namespace telvix
