// Console output kept in memory, for tests.
#pragma once

#include <string>
#include <string_view>

#include "platform/console_output.h"

namespace telvix {

class FakeConsoleOutput : public ConsoleOutput {
 public:
  explicit FakeConsoleOutput(bool terminal = false) : terminal_(terminal) {}
  bool is_terminal() const override { return terminal_; }
  void write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }

 private:
  bool terminal_;
  std::string bytes_;
};

}  // namespace telvix
