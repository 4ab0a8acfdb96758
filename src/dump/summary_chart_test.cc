/*
 * Checks which glyph set chart_glyphs_for picks, by running a table of terminal flags and made-up
 * environments through it.
 */
#include "dump/summary_chart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_process.h"

namespace telvix {
namespace {

TEST(SummaryChartTest, BlockCharactersOnlyOnADrawableTerminalWithAUtf8Locale) {
  struct Case {
    bool terminal;
    std::vector<std::string> environment;
    bool blocks;
  };
  // "LANG=UTF-8" has no dot, so no code set is found in it. An empty LC_ALL is passed over, while
  // LC_CTYPE=POSIX is set and so hides the LANG behind it. LC_ALLX must not be taken for LC_ALL.
  const Case cases[] = {
      {true, {"LANG=en_US.UTF-8"}, true},
      {false, {"LANG=en_US.UTF-8"}, false},
      {true, {}, false},
      {true, {"LANG=C"}, false},
      {true, {"LANG=C.utf8"}, true},
      {true, {"LANG=de_DE.UTF-8@euro"}, true},
      {true, {"LANG=de_DE.ISO-8859-1"}, false},
      {true, {"LANG=UTF-8"}, false},
      {true, {"LC_ALL=C", "LANG=en_US.UTF-8"}, false},
      {true, {"LC_ALL=", "LC_CTYPE=en_US.UTF-8", "LANG=C"}, true},
      {true, {"LC_CTYPE=POSIX", "LANG=en_US.UTF-8"}, false},
      {true, {"LC_ALLX=C", "LANG=en_US.UTF-8"}, true},
  };
  for (const Case& c : cases) {
    const ChartGlyphs glyphs = chart_glyphs_for(c.terminal, FakeEnvironment(c.environment));
    // The received glyph alone tells the two sets apart.
    EXPECT_EQ(glyphs.received, c.blocks ? "\u2588" : "#")
        << c.terminal << " " << (c.environment.empty() ? "" : c.environment.front());
  }
}

}  // namespace
}  // namespace telvix
