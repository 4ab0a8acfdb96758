// Where console bytes go. The Console (console/console.h) keeps the 80x25 screen
// model and decides what to write; this interface only carries the bytes and
// tells whether they reach a terminal or are redirected.
#pragma once

#include <string>
#include <string_view>

namespace telvix {

class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  // True when standard output is a terminal that can be drawn on (cursor
  // moves, clearing); asked once, when the Console is made.
  virtual bool is_terminal() const = 0;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() {}
};

// Standard output of the process (host_process.cc). `terminal` is the TERM
// setting (host_settings.h): a terminal whose TERM is unset, empty or "dumb"
// is not drawn on, it gets the redirected form.
class StdoutConsoleOutput : public ConsoleOutput {
 public:
  explicit StdoutConsoleOutput(const std::string& terminal);
  ~StdoutConsoleOutput() override;
  bool is_terminal() const override { return terminal_; }
  void write(std::string_view bytes) override;
  void flush() override;

 private:
  bool interactive_;  // standard output is a terminal of some kind
  bool terminal_;
  std::string pending_;
};

}  // namespace telvix
