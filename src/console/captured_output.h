// Console output kept in memory, in the redirected form: each line as bytes,
// ended by CR LF, with no control sequences. For a screen that no one sees
// while it is drawn, such as the calls that telvix --check runs, and for the
// words of a message as the screen shows them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_output.h"

namespace telvix {

class CapturedConsoleOutput : public ConsoleOutput {
 public:
  bool is_terminal() const override { return false; }
  void write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The lines of screen bytes in the redirected form, without their CR LF.
inline std::vector<std::string> screen_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace telvix
