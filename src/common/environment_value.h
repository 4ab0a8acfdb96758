#pragma once

#include "common/text.h"
#include "platform/process.h"

namespace telvix {

// The value of the environment variable `name` (exact-case match, value taken
// whole), or "" when there is none. RunError 5 for an empty name or one that
// holds a blank or an equals sign.
Text environment_value(const Environment& environment, const Text& name);

}  // namespace telvix
