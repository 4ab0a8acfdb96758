// Console output kept in memory, in the redirected form: each line as bytes,
// ended by CR LF, with no control sequences. For a screen that no one sees
// while it is drawn, such as the calls that telvix --check runs, and for the
// words of a message as the screen shows them.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace telvix
