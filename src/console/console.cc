#include "console/console.h"

#include <algorithm>
#include <cstddef>

#include "common/number.h"

namespace telvix {
namespace {

constexpr char kEscape = '\x1b';

// Code page 437, the character set of the DOS system whose files we show: the
// characters of codes 128 to 255.
constexpr char16_t kCodePage437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

bool is_control(unsigned char u) { return u < 32 || u == 127; }

void append_utf8(std::string& out, char16_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string control_sequence(const std::string& body) {
  return std::string(1, kEscape) + "[" + body;
}

}  // namespace

// Control characters other than NUL can only reach us from the command line or
// TELVIX.DAT. Sent raw, a tab, CR, LF or ESC would move the terminal's cursor or
// start a sequence and leave the terminal showing something other than the
// screen model, so each shows as a blank cell (redirected output keeps the
// bytes). High codes are shown as their code page 437 characters, so that every
// byte takes exactly one cell as it does in the model.
std::string terminal_glyph(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (is_control(u)) return " ";
  if (u < 128) return std::string(1, c);
  std::string out;
  append_utf8(out, kCodePage437High[u - 128]);
  return out;
}

Console::Console(ConsoleOutput& output) : output_(output), terminal_(output.is_terminal()) {
  for (auto& row : cells_) row.fill(' ');
  if (terminal_) {
    // Plain colours; no autowrap, so that writing column 80 never moves the
    // terminal's cursor on its own; scrolling limited to the text area, so row
    // 25 stays as it is. Setting the scroll region homes the cursor.
    pending_ = control_sequence("0m") + control_sequence("?7l") + control_sequence("1;24r");
    terminal_row_ = 1;
    terminal_column_ = 1;
    send();
  }
}

Console::~Console() { finish(); }

void Console::clear_screen() {
  for (int r = 0; r < kTextRows; ++r) cells_[static_cast<std::size_t>(r)].fill(' ');
  row_ = 1;
  column_ = 1;
  if (terminal_) {
    // Line by line: erasing the whole display would clear row 25 too.
    for (int r = 1; r <= kTextRows; ++r) {
      move_terminal_cursor(r, 1);
      pending_ += control_sequence("2K");
    }
  }
  send();
}

void Console::move_cursor(int row, int column) {
  // The program only uses positions inside the text area; anything else is
  // held to it so that no write can fall outside the screen.
  row_ = std::clamp(row, 1, kTextRows);
  column_ = std::clamp(column, 1, kColumns);
  send();
}

void Console::write_text(const Text& text) {
  write_item(text);
  send();
}

void Console::write_number(double value) {
  write_item(console_number(value));
  send();
}

void Console::end_line() {
  new_line();
  if (!terminal_) {
    pending_ += "\r\n";
    redirected_column_ = 0;
  }
  send();
}

void Console::show_status_line(std::initializer_list<ConsoleItem> items) {
  row_ = 5;
  column_ = 1;
  for (const ConsoleItem& item : items) {
    if (const Text* text = std::get_if<Text>(&item)) {
      write_item(*text);
    } else {
      write_item(console_number(std::get<double>(item)));
    }
  }
  end_line();
}

void Console::finish() {
  if (finished_) return;
  finished_ = true;
  if (terminal_) {
    // Give the shell its whole screen and autowrap back. Resetting the scroll
    // region homes the cursor, so it is put back where the model has it.
    pending_ += control_sequence("r") + control_sequence("?7h");
    terminal_row_ = 1;
    terminal_column_ = 1;
  }
  send();
  output_.flush();
}

std::string Console::row_text(int row) const {
  if (row < 1 || row > kRows) return "";
  std::string text;
  for (char c : cells_[static_cast<std::size_t>(row - 1)]) {
    text += is_control(static_cast<unsigned char>(c)) ? ' ' : c;
  }
  return text;
}

bool Console::at_line_start() const { return terminal_ ? column_ == 1 : redirected_column_ == 0; }

void Console::write_item(const Text& item) {
  // The screen: the fit rule on the columns in use, then the characters,
  // wrapping at column 80.
  const auto room = static_cast<std::size_t>(kColumns + 1 - column_);
  if (item.size() > room && column_ != 1) new_line();
  for (char c : item) put_character(blank_ ? ' ' : c);

  if (!terminal_) {
    // Redirected: the same fit rule on the characters written since the last
    // line end, the item counted whole, NULs included, so that lines end where
    // they end on the screen. There is no wrapping, and NULs are neither
    // written nor counted as written.
    const auto columns = static_cast<std::size_t>(kColumns);
    const std::size_t room_left = redirected_column_ < columns ? columns - redirected_column_ : 0;
    if (item.size() > room_left && redirected_column_ != 0) {
      pending_ += "\r\n";
      redirected_column_ = 0;
    }
    for (char c : item) {
      if (c == '\0') continue;
      if (!blank_) pending_ += c;
      ++redirected_column_;
    }
  }
}

void Console::put_character(char c) {
  if (column_ > kColumns) new_line();
  cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = c;
  if (terminal_) {
    move_terminal_cursor(row_, column_);
    pending_ += terminal_glyph(c);
    // Without autowrap the terminal's cursor stays on column 80; treat it as
    // unknown there so that the next write places it explicitly.
    if (column_ < kColumns) {
      terminal_column_ = column_ + 1;
    } else {
      terminal_row_ = 0;
      terminal_column_ = 0;
    }
  }
  ++column_;
}

void Console::new_line() {
  if (row_ == kTextRows) {
    scroll();
  } else {
    ++row_;
  }
  column_ = 1;
}

void Console::scroll() {
  for (std::size_t r = 0; r + 1 < static_cast<std::size_t>(kTextRows); ++r) {
    cells_[r] = cells_[r + 1];
  }
  cells_[static_cast<std::size_t>(kTextRows - 1)].fill(' ');
  if (terminal_) {
    // A line feed on the last row of the scroll region scrolls rows 1 to 24.
    move_terminal_cursor(kTextRows, 1);
    pending_ += '\n';
  }
}

void Console::move_terminal_cursor(int row, int column) {
  if (row == terminal_row_ && column == terminal_column_) return;
  pending_ += control_sequence(std::to_string(row) + ";" + std::to_string(column) + "H");
  terminal_row_ = row;
  terminal_column_ = column;
}

void Console::show_cursor() { move_terminal_cursor(row_, std::min(column_, kColumns)); }

void Console::send() {
  if (terminal_) show_cursor();
  if (pending_.empty()) return;
  output_.write(pending_);
  pending_.clear();
}

}  // namespace telvix
