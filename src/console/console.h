// The console: an 80x25 text screen whose text area is rows 1 to 24 (row 25 is
// never written), with the fit rule that ends a line before an item that does
// not fit. The Console keeps the screen model and drives one of two outputs,
// chosen once from whether standard output is a terminal:
//   - a terminal, through ANSI control sequences, so that the terminal shows
//     exactly what the model holds;
//   - redirected output: the items and line ends as bytes, each line end CR LF,
//     no wrapping, NULs left out, clearing and cursor moves writing nothing.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

#include "common/text.h"
#include "platform/console_output.h"

namespace telvix {

// One item of a console line: a text, or a number written as console_number.
using ConsoleItem = std::variant<Text, double>;

// The bytes a terminal is sent to show one character cell: a blank for NUL and
// every other control character, the character itself for printable ASCII, and
// the UTF-8 form of the code page 437 character for codes 128 to 255. Each
// takes exactly one cell.
std::string terminal_glyph(char c);

class Console {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kTextRows = 24;

  explicit Console(ConsoleOutput& output);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void clear_screen();
  void move_cursor(int row, int column);
  void write_text(const Text& text);
  void write_number(double value);
  void end_line();
  // Moves to row 5, column 1, writes the items in order and ends the line.
  void show_status_line(std::initializer_list<ConsoleItem> items);

  // While blank, every item still takes its cells and its place on the line,
  // under the same fit rule, but shows as blanks: blank cells on a terminal,
  // nothing between the line ends in redirected output. So the lines of a
  // step that a call leaves out keep their rows, and every later line stands
  // where it stands in a whole call.
  void set_blank(bool blank) { blank_ = blank; }

  // Leaves the terminal as an ordinary shell expects it, with the cursor where
  // the model has it. Called once at the end of the run; the destructor calls
  // it too.
  void finish();

  // The screen model, kept in both outputs. Rows 1 to 25 and columns 1 to 80;
  // a NUL or another control character shows as a blank, other bytes as they
  // are (the code page 437 character of that byte).
  std::string row_text(int row) const;
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }  // 81: the pending column
  bool redirected() const { return !terminal_; }
  // True when nothing has been written on the current line of the output in
  // use: cursor in column 1 on the screen, or no character since the last line
  // end in redirected output.
  bool at_line_start() const;

 private:
  void write_item(const Text& item);
  void put_character(char c);
  void new_line();
  void scroll();
  void move_terminal_cursor(int row, int column);
  void show_cursor();
  void send();

  ConsoleOutput& output_;
  bool terminal_;
  bool finished_ = false;
  bool blank_ = false;
  std::array<std::array<char, kColumns>, kRows> cells_{};
  int row_ = 1;
  int column_ = 1;
  std::size_t redirected_column_ = 0;  // characters written since the last line end
  // Terminal output: the bytes of the operation under way, and where the
  // terminal's own cursor stands (0: not known).
  std::string pending_;
  int terminal_row_ = 0;
  int terminal_column_ = 0;
};

}  // namespace telvix
