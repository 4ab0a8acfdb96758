// How wide the terminal on a standard stream is, for messages broken into
// rows where a person reads them.
#pragma once

#include <cstddef>

namespace telvix {

enum class StandardStream { kOutput, kError };

// The terminal's width in columns; `fallback` for a terminal that cannot
// tell it; 0 when the stream is no terminal (redirected to a file or a pipe).
std::size_t terminal_width(StandardStream stream, std::size_t fallback);

}  // namespace telvix
