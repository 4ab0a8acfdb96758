#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/console_output.h"
#include "testing/fake_console_output.h"
#include "testing/test_support.h"

namespace telvix {
namespace {

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// A tiny VT100 terminal of 80 by 25 cells that understands only the sequences
// the Console is allowed to send: cursor position (CSI r;c H), erase line
// (CSI 2 K), scroll region (CSI t;b r and CSI r), plain colours (CSI 0 m),
// autowrap off and on (CSI ? 7 l / h), a line feed, and UTF-8 characters.
// Anything else is a test failure: it would make a real terminal differ from
// the screen model.
class Vt100 {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // The screen starts full of leftovers, as a terminal does; row 25 holds a
  // marker that must survive the whole run.
  Vt100() {
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) cell(r, c) = "#";
    }
    const std::string marker = "row 25 belongs to the shell";
    for (std::size_t i = 0; i < marker.size(); ++i) cell(25, static_cast<int>(i) + 1) = marker[i];
  }

  void feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto u = static_cast<unsigned char>(bytes[i]);
      if (u == 0x1B) {
        i = control_sequence(bytes, i);
      } else if (u == '\n') {
        line_feed();
        ++i;
      } else if (u >= 32 && u < 127) {
        print(bytes.substr(i, 1));
        ++i;
      } else if (u >= 0xC2 && u <= 0xEF) {
        const std::size_t length = u < 0xE0 ? 2 : 3;
        if (i + length > bytes.size()) {
          ADD_FAILURE() << "cut UTF-8 character at byte " << i << ": " << dump(bytes);
          return;
        }
        print(bytes.substr(i, length));
        i += length;
      } else {
        ADD_FAILURE() << "raw byte \\x" << std::hex << static_cast<int>(u)
                      << " sent to the terminal";
        ++i;
      }
    }
  }

  std::string row_text(int row) const {
    std::string text;
    for (int c = 1; c <= kColumns; ++c) text += cells_[index(row, c)];
    return text;
  }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool autowrap() const { return autowrap_; }
  int region_top() const { return top_; }
  int region_bottom() const { return bottom_; }

 private:
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }
  std::string& cell(int row, int column) { return cells_[index(row, column)]; }

  std::size_t control_sequence(const std::string& bytes, std::size_t start) {
    std::size_t i = start + 1;
    if (i >= bytes.size() || bytes[i] != '[') {
      ADD_FAILURE() << "ESC not followed by [ at byte " << start;
      return i;
    }
    ++i;
    const bool private_mode = i < bytes.size() && bytes[i] == '?';
    if (private_mode) ++i;
    std::vector<int> params;
    std::string digits;
    while (i < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[i])) || bytes[i] == ';')) {
      if (bytes[i] == ';') {
        params.push_back(digits.empty() ? 0 : std::stoi(digits));
        digits.clear();
      } else {
        digits += bytes[i];
      }
      ++i;
    }
    if (!digits.empty() || !params.empty())
      params.push_back(digits.empty() ? 0 : std::stoi(digits));
    if (i >= bytes.size()) {
      ADD_FAILURE() << "unfinished control sequence at byte " << start;
      return i;
    }
    const char final = bytes[i];
    const std::string sequence = bytes.substr(start, i + 1 - start);
    auto param = [&](std::size_t n, int fallback) {
      return n < params.size() && params[n] != 0 ? params[n] : fallback;
    };
    if (private_mode) {
      if (params == std::vector<int>{7} && (final == 'l' || final == 'h')) {
        autowrap_ = final == 'h';
      } else {
        ADD_FAILURE() << "unexpected sequence " << dump(sequence);
      }
    } else if (final == 'H' && params.size() <= 2) {
      row_ = std::clamp(param(0, 1), 1, kRows);
      column_ = std::clamp(param(1, 1), 1, kColumns);
    } else if (final == 'K' && params == std::vector<int>{2}) {
      for (int c = 1; c <= kColumns; ++c) cell(row_, c) = " ";
    } else if (final == 'r' && (params.empty() || params.size() == 2)) {
      top_ = param(0, 1);
      bottom_ = param(1, kRows);
      row_ = 1;
      column_ = 1;
    } else if (final == 'm' && (params.empty() || params == std::vector<int>{0})) {
      // colours: nothing to model
    } else {
      ADD_FAILURE() << "unexpected sequence " << dump(sequence);
    }
    return i + 1;
  }

  void line_feed() {
    if (row_ == bottom_) {
      for (int r = top_; r < bottom_; ++r) {
        for (int c = 1; c <= kColumns; ++c) cell(r, c) = cell(r + 1, c);
      }
      for (int c = 1; c <= kColumns; ++c) cell(bottom_, c) = " ";
    } else if (row_ < kRows) {
      ++row_;
    }
  }

  void print(const std::string& glyph) {
    if (autowrap_) {
      ADD_FAILURE() << "character written while autowrap is on";
    }
    cell(row_, column_) = glyph;
    if (column_ < kColumns) ++column_;
  }

  std::array<std::string, kRows * kColumns> cells_;
  int row_ = 1;
  int column_ = 1;
  bool autowrap_ = true;
  int top_ = 1;
  int bottom_ = kRows;
};

// What the terminal must show for one row of the model.
std::string shown(const std::string& model_row) {
  std::string text;
  for (char c : model_row) text += terminal_glyph(c);
  return text;
}

// A Console on a terminal, with the terminal that receives its bytes. check()
// compares what the terminal shows with the model, row by row, and the cursor.
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() { console_.clear_screen(); }

  void check() {
    terminal_.feed(output_.bytes().substr(fed_));
    fed_ = output_.bytes().size();
    for (int r = 1; r <= Console::kTextRows; ++r) {
      ASSERT_EQ(terminal_.row_text(r), shown(console_.row_text(r))) << "row " << r;
    }
    ASSERT_EQ(terminal_.row_text(25).substr(0, 27), "row 25 belongs to the shell");
    ASSERT_EQ(console_.row_text(25), repeat(' ', 80));
    ASSERT_EQ(terminal_.cursor_row(), console_.cursor_row());
    ASSERT_EQ(terminal_.cursor_column(), std::min(console_.cursor_column(), 80));
  }

  FakeConsoleOutput output_{true};
  Vt100 terminal_;
  Console console_{output_};
  std::size_t fed_ = 0;
};

TEST_F(ConsoleTest, StartsWithoutAutowrapInsideTheTextArea) {
  ASSERT_FALSE(console_.redirected());
  check();
  EXPECT_FALSE(terminal_.autowrap());
  EXPECT_EQ(terminal_.region_top(), 1);
  EXPECT_EQ(terminal_.region_bottom(), 24);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(console_.row_text(r), repeat(' ', 80)) << "row " << r;
  EXPECT_EQ(console_.cursor_row(), 1);
  EXPECT_EQ(console_.cursor_column(), 1);
}

struct FitCase {
  std::size_t used;  // columns already written on row 1
  std::size_t item;  // length of the item then written
  const char* row1;  // expected rows 1 to 3, 'p' for the first text, 'i' for the item
  const char* row2;
  const char* row3;
  int cursor_row;
  int cursor_column;
};

// Rows written in short form: "p40 i40" is 40 p's then 40 i's, padded with blanks.
std::string expand(const char* form) {
  std::string text;
  std::string shape(form);
  std::size_t i = 0;
  while (i < shape.size()) {
    if (shape[i] == ' ') {
      ++i;
      continue;
    }
    const char c = shape[i++];
    std::size_t n = 0;
    while (i < shape.size() && std::isdigit(static_cast<unsigned char>(shape[i]))) {
      n = n * 10 + static_cast<std::size_t>(shape[i++] - '0');
    }
    text += repeat(c, n);
  }
  return text + repeat(' ', 80 - text.size());
}

TEST_F(ConsoleTest, FitRuleAndWrapping) {
  const FitCase cases[] = {
      {0, 80, "i80", "", "", 1, 81},   // a full row leaves the cursor pending
      {0, 81, "i80", "i1", "", 2, 2},  // longer than a row: wraps, never ends the line
      {0, 200, "i80", "i80", "i40", 3, 41},
      {40, 40, "p40 i40", "", "", 1, 81},  // exactly the room left: stays on the line
      {40, 41, "p40", "i41", "", 2, 42},   // one more: the line is ended first
      {79, 1, "p79 i1", "", "", 1, 81},
      {79, 2, "p79", "i2", "", 2, 3},
      {80, 1, "p80", "i1", "", 2, 2},         // pending column: no room at all
      {80, 0, "p80", "", "", 1, 81},          // an empty item ends nothing
      {10, 100, "p10", "i80", "i20", 3, 21},  // line ended, then wrapped
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE("used " + std::to_string(c.used) + ", item " + std::to_string(c.item));
    console_.clear_screen();
    if (c.used > 0) console_.write_text(repeat('p', c.used));
    console_.write_text(repeat('i', c.item));
    EXPECT_EQ(console_.row_text(1), expand(c.row1));
    EXPECT_EQ(console_.row_text(2), expand(c.row2));
    EXPECT_EQ(console_.row_text(3), expand(c.row3));
    EXPECT_EQ(console_.cursor_row(), c.cursor_row);
    EXPECT_EQ(console_.cursor_column(), c.cursor_column);
    check();
  }
}

TEST_F(ConsoleTest, NumbersAreItemsUnderTheFitRule) {
  console_.write_text(repeat('p', 77));
  console_.write_number(53);  // " 53 " needs 4 columns, 3 are left
  EXPECT_EQ(console_.row_text(1), expand("p77"));
  EXPECT_EQ(console_.row_text(2).substr(0, 5), " 53  ");
  console_.write_number(-7);
  console_.write_number(0);
  EXPECT_EQ(console_.row_text(2).substr(0, 11), " 53 -7  0  ");
  check();
}

TEST_F(ConsoleTest, EndingALine) {
  struct Case {
    std::size_t written;
    int line_ends;
    int cursor_row;
  };
  const Case cases[] = {
      {0, 1, 2},               // an empty line
      {5, 1, 2},  {80, 1, 2},  // a line that filled column 80 takes one row, not two
      {80, 2, 3}, {81, 1, 3}, {160, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("written " + std::to_string(c.written) + ", line ends " +
                 std::to_string(c.line_ends));
    console_.clear_screen();
    if (c.written > 0) console_.write_text(repeat('x', c.written));
    for (int i = 0; i < c.line_ends; ++i) console_.end_line();
    EXPECT_EQ(console_.cursor_row(), c.cursor_row);
    EXPECT_EQ(console_.cursor_column(), 1);
    check();
  }
}

TEST_F(ConsoleTest, AnEmptyLineKeepsWhatTheRowHeld) {
  console_.write_text("keep me");
  console_.end_line();
  console_.write_text("and me");
  console_.move_cursor(1, 1);
  console_.end_line();
  console_.end_line();
  EXPECT_EQ(console_.row_text(1), "keep me" + repeat(' ', 73));
  EXPECT_EQ(console_.row_text(2).substr(0, 6), "and me");
  EXPECT_EQ(console_.cursor_row(), 3);
  check();
}

TEST_F(ConsoleTest, ScrollsTheTextAreaOnRow24) {
  for (int n = 1; n <= 24; ++n) {
    console_.write_text("line " + std::to_string(n));
    console_.end_line();
    check();
  }
  // The 24th line end scrolled: line 1 is gone, row 24 is blank, row 25 untouched.
  EXPECT_EQ(console_.row_text(1).substr(0, 7), "line 2 ");
  EXPECT_EQ(console_.row_text(23).substr(0, 7), "line 24");
  EXPECT_EQ(console_.row_text(24), repeat(' ', 80));
  EXPECT_EQ(console_.cursor_row(), 24);
  EXPECT_EQ(console_.cursor_column(), 1);

  // An item that wraps on row 24 scrolls in the middle of the item.
  console_.write_text(repeat('a', 80) + "bc");
  EXPECT_EQ(console_.row_text(22).substr(0, 7), "line 24");
  EXPECT_EQ(console_.row_text(23), repeat('a', 80));
  EXPECT_EQ(console_.row_text(24), expand("b1 c1"));
  EXPECT_EQ(console_.cursor_row(), 24);
  EXPECT_EQ(console_.cursor_column(), 3);
  check();

  // The fit rule's line end scrolls too.
  console_.write_text(repeat('d', 79));
  EXPECT_EQ(console_.row_text(23), expand("b1 c1"));
  EXPECT_EQ(console_.row_text(24), expand("d79"));
  check();
}

TEST_F(ConsoleTest, NulTakesACellAndShowsAsBlank) {
  console_.write_text("XXXXXX");
  console_.move_cursor(1, 1);
  console_.write_text(Text("A\0\0B", 4));
  EXPECT_EQ(console_.row_text(1).substr(0, 7), "A  BXX ");
  EXPECT_EQ(console_.cursor_column(), 5);
  // A NUL counts for the fit rule like any character.
  console_.write_text(Text(76, '\0'));
  EXPECT_EQ(console_.cursor_row(), 1);
  EXPECT_EQ(console_.cursor_column(), 81);
  check();
  EXPECT_EQ(output_.bytes().find('\0'), std::string::npos);
}

TEST_F(ConsoleTest, ControlCharactersShowAsBlankCells) {
  console_.write_text(
      "a\tb\rc\nd\x1b[2Je\x07\x7f"
      "f");
  EXPECT_EQ(console_.row_text(1).substr(0, 16), "a b c d [2Je  f ");
  EXPECT_EQ(console_.cursor_column(), 16);
  check();  // the terminal saw none of them raw
}

TEST_F(ConsoleTest, HighCodesTakeOneCellEach) {
  console_.write_text("\x80\xb0\xe1\xff|");
  EXPECT_EQ(console_.cursor_column(), 6);
  check();
  EXPECT_EQ(terminal_.row_text(1).substr(0, 10), "\u00c7\u2591\u00df\u00a0|");
}

TEST_F(ConsoleTest, ClearingBlanksRows1To24Only) {
  for (int n = 0; n < 30; ++n) console_.write_text(repeat('z', 70));
  console_.clear_screen();
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(console_.row_text(r), repeat(' ', 80)) << "row " << r;
  EXPECT_EQ(console_.cursor_row(), 1);
  EXPECT_EQ(console_.cursor_column(), 1);
  check();
}

TEST_F(ConsoleTest, MovingTheCursor) {
  struct Case {
    int row, column, expected_row, expected_column;
  };
  const Case cases[] = {
      {5, 1, 5, 1}, {24, 80, 24, 80}, {1, 1, 1, 1},
      {0, 0, 1, 1}, {25, 81, 24, 80},  // held inside the text area: row 25 is never written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("move to " + std::to_string(c.row) + "," + std::to_string(c.column));
    console_.move_cursor(c.row, c.column);
    EXPECT_EQ(console_.cursor_row(), c.expected_row);
    EXPECT_EQ(console_.cursor_column(), c.expected_column);
    console_.write_text("@");
    check();
  }
}

TEST_F(ConsoleTest, StatusLineOverwritesRow5FromColumn1) {
  console_.move_cursor(5, 1);
  console_.write_text(repeat('s', 60));
  console_.move_cursor(12, 30);
  console_.show_status_line({Text("Count"), 53.0, Text("done")});
  EXPECT_EQ(console_.row_text(5), "Count 53 done" + repeat('s', 47) + repeat(' ', 20));
  EXPECT_EQ(console_.cursor_row(), 6);
  EXPECT_EQ(console_.cursor_column(), 1);
  check();
}

TEST_F(ConsoleTest, FinishHandsTheTerminalBack) {
  console_.write_text("last line");
  console_.end_line();
  console_.finish();
  check();
  EXPECT_TRUE(terminal_.autowrap());
  EXPECT_EQ(terminal_.region_top(), 1);
  EXPECT_EQ(terminal_.region_bottom(), 25);
  EXPECT_EQ(terminal_.cursor_row(), 2);
  EXPECT_EQ(terminal_.cursor_column(), 1);
  const std::size_t length = output_.bytes().size();
  console_.finish();  // only once
  EXPECT_EQ(output_.bytes().size(), length);
}

// Many operations in a random order, with texts of every byte value: after
// each, the terminal must show exactly what the model holds.
TEST_F(ConsoleTest, TerminalFollowsTheModelThroughRandomRuns) {
  std::mt19937 random(20240229);
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int step = 0; step < 3000; ++step) {
    const int what = below(100);
    if (what < 50) {
      Text text;
      const int length = below(4) == 0 ? below(200) : below(30);
      for (int i = 0; i < length; ++i) {
        text += below(3) == 0 ? static_cast<char>(below(256)) : static_cast<char>('a' + below(26));
      }
      console_.write_text(text);
    } else if (what < 60) {
      console_.write_number(static_cast<double>(below(2000000) - 1000000));
    } else if (what < 85) {
      console_.end_line();
    } else if (what < 92) {
      console_.move_cursor(1 + below(24), 1 + below(80));
    } else if (what < 98) {
      console_.show_status_line({Text(static_cast<std::size_t>(below(120)), 'S'), 7.0});
    } else {
      console_.clear_screen();
    }
    SCOPED_TRACE("step " + std::to_string(step));
    check();
    if (HasFatalFailure()) return;
  }
}

TEST(TerminalGlyphTest, EachByteIsOneCell) {
  struct Case {
    char byte;
    const char* glyph;
  };
  const Case cases[] = {
      {'\0', " "},        {'\t', " "},        {'\r', " "},        {'\n', " "},
      {'\x1b', " "},      {'\x7f', " "},      {' ', " "},         {'A', "A"},
      {'~', "~"},         {'\x80', "\u00c7"}, {'\x9e', "\u20a7"}, {'\xb0', "\u2591"},
      {'\xc4', "\u2500"}, {'\xe1', "\u00df"}, {'\xff', "\u00a0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dump(terminal_glyph(c.byte)), dump(c.glyph))
        << "byte " << dump(std::string(1, c.byte));
  }
}

// Redirected output: the bytes of the items and line ends, nothing else.
TEST(RedirectedConsoleTest, WritesItemsAndLineEndsAsBytes) {
  struct Case {
    const char* name;
    std::function<void(Console&)> run;
    std::string expected;
  };
  const Case cases[] = {
      {"line end is CR LF",
       [](Console& c) {
         c.write_text("abc");
         c.end_line();
       },
       "abc\r\n"},
      {"empty lines",
       [](Console& c) {
         c.end_line();
         c.end_line();
       },
       "\r\n\r\n"},
      {"clear and move write nothing",
       [](Console& c) {
         c.clear_screen();
         c.write_text("a");
         c.move_cursor(5, 1);
         c.write_text("b");
         c.end_line();
       },
       "ab\r\n"},
      {"no wrapping at column 80",
       [](Console& c) {
         c.write_text(repeat('a', 100));
         c.end_line();
       },
       repeat('a', 100) + "\r\n"},
      {"fit rule on characters written",
       [](Console& c) {
         c.write_text(repeat('a', 50));
         c.write_text(repeat('b', 31));
       },
       repeat('a', 50) + "\r\n" + repeat('b', 31)},
      {"exactly the room left",
       [](Console& c) {
         c.write_text(repeat('a', 50));
         c.write_text(repeat('b', 30));
       },
       repeat('a', 50) + repeat('b', 30)},
      {"past column 80 any item ends the line",
       [](Console& c) {
         c.write_text(repeat('a', 100));
         c.write_text("b");
       },
       repeat('a', 100) + "\r\nb"},
      {"an empty item ends nothing",
       [](Console& c) {
         c.write_text(repeat('a', 100));
         c.write_text("");
       },
       repeat('a', 100)},
      {"NULs left out", [](Console& c) { c.write_text(Text("A\0\0B\0", 5)); }, "AB"},
      {"NULs count for the fit rule",
       [](Console& c) {
         c.write_text(repeat('a', 78));
         c.write_text(Text("\0\0\0bb", 5));
       },
       repeat('a', 78) + "\r\nbb"},
      {"NULs of earlier items not counted",
       [](Console& c) {
         c.write_text(Text(78, '\0'));
         c.write_text(repeat('b', 80));
       },
       repeat('b', 80)},
      {"numbers",
       [](Console& c) {
         c.write_number(-7);
         c.write_number(0);
         c.write_number(53);
       },
       "-7  0  53 "},
      {"status line follows what came before",
       [](Console& c) {
         c.write_text("abc");
         c.show_status_line({Text("x"), 1.0});
       },
       "abcx 1 \r\n"},
      {"control characters kept as bytes", [](Console& c) { c.write_text("\t\x1b\r\n"); },
       "\t\x1b\r\n"},
      {"finish adds nothing",
       [](Console& c) {
         c.write_text("z");
         c.finish();
       },
       "z"},
  };
  for (const Case& c : cases) {
    FakeConsoleOutput output;
    {
      Console console(output);
      ASSERT_TRUE(console.redirected());
      c.run(console);
    }
    EXPECT_EQ(dump(output.bytes()), dump(c.expected)) << c.name;
  }
}

// Items written blank take the cells and the line ends that they take when
// shown, and show nothing: blank cells over what the rows held on a
// terminal, and redirected only the line ends, where the shown items put them.
TEST(BlankConsoleTest, BlankItemsKeepTheirPlacesAndShowNothing) {
  struct Case {
    const char* name;
    std::function<void(Console&)> run;
  };
  const Case cases[] = {
      {"a short line",
       [](Console& c) {
         c.write_text("abc");
         c.end_line();
       }},
      {"an item longer than a row wraps",
       [](Console& c) {
         c.write_text(repeat('a', 100));
         c.end_line();
       }},
      {"the fit rule ends the line first",
       [](Console& c) {
         c.write_text(repeat('a', 50));
         c.write_text(repeat('b', 31));
         c.end_line();
       }},
      {"exactly the room left",
       [](Console& c) {
         c.write_text(repeat('a', 50));
         c.write_text(repeat('b', 30));
         c.end_line();
       }},
      {"NULs take cells, and count redirected as they do shown",
       [](Console& c) {
         c.write_text(repeat('a', 78));
         c.write_text(Text("\0\0\0bb", 5));
         c.end_line();
       }},
      {"numbers and empty lines",
       [](Console& c) {
         c.end_line();
         c.write_text("Adding");
         c.write_number(48213);
         c.write_text(repeat('x', 60));
         c.write_number(-2147483647);
         c.end_line();
       }},
      {"a status line on row 5",
       [](Console& c) {
         c.show_status_line({Text(repeat('s', 90)), 7.0});
         c.write_text("after");
         c.end_line();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows that hold something before, so that a cell left alone tells from
    // one written blank.
    const auto prepare = [](Console& console) {
      console.clear_screen();
      console.write_text(repeat('#', 8 * 80));
      console.move_cursor(2, 1);
    };
    FakeConsoleOutput shown_output{true}, blank_output{true};
    Console shown_console(shown_output), blank_console(blank_output);
    prepare(shown_console);
    prepare(blank_console);
    blank_console.set_blank(true);
    c.run(shown_console);
    c.run(blank_console);
    for (int r = 1; r <= Console::kTextRows; ++r) {
      std::string expected = shown_console.row_text(r);
      const std::string before = r <= 8 ? repeat('#', 80) : repeat(' ', 80);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != before[i]) expected[i] = ' ';
      }
      EXPECT_EQ(blank_console.row_text(r), expected) << "row " << r;
    }
    EXPECT_EQ(blank_console.cursor_row(), shown_console.cursor_row());
    EXPECT_EQ(blank_console.cursor_column(), shown_console.cursor_column());
    Vt100 terminal;
    terminal.feed(blank_output.bytes());
    for (int r = 1; r <= Console::kTextRows; ++r) {
      EXPECT_EQ(terminal.row_text(r), blank_console.row_text(r)) << "row " << r;
    }

    FakeConsoleOutput shown_bytes, blank_bytes;
    {
      Console shown_redirected(shown_bytes), blank_redirected(blank_bytes);
      blank_redirected.set_blank(true);
      c.run(shown_redirected);
      c.run(blank_redirected);
    }
    std::string line_ends;
    for (std::size_t at = shown_bytes.bytes().find("\r\n"); at != std::string::npos;
         at = shown_bytes.bytes().find("\r\n", at + 2)) {
      line_ends += "\r\n";
    }
    EXPECT_EQ(dump(blank_bytes.bytes()), dump(line_ends));
    EXPECT_GT(line_ends.size(), 0U);
  }
}

TEST(RedirectedConsoleTest, KeepsTheScreenModelToo) {
  FakeConsoleOutput output;
  Console console(output);
  console.write_text(repeat('a', 100));
  EXPECT_EQ(console.row_text(1), repeat('a', 80));
  EXPECT_EQ(console.row_text(2), expand("a20"));
  EXPECT_FALSE(console.at_line_start());
  console.end_line();
  EXPECT_TRUE(console.at_line_start());
  EXPECT_EQ(console.cursor_row(), 3);
  // NULs move the model's cursor but write nothing to the output.
  console.write_text(Text(5, '\0'));
  EXPECT_EQ(console.cursor_column(), 6);
  EXPECT_TRUE(console.at_line_start());
}

}  // namespace
}  // namespace telvix
