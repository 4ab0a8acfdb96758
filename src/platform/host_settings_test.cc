#include "platform/host_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <string>

namespace telvix {
namespace {

TEST(HostSettingsTest, ReadsTheLockWaitSetting) {
  using std::chrono::milliseconds;
  struct Case {
    const char* setting;
    std::optional<milliseconds> wait;
  };
  const Case cases[] = {
      {"", kDefaultLockWait},
      {"0", milliseconds(0)},
      {"5", milliseconds(5000)},
      {"120", milliseconds(120000)},
      {"0.25", milliseconds(250)},
      {"1.0005", milliseconds(1000)},
      {"86400", milliseconds(86400000)},
      {"86400.001", std::nullopt},
      {"86401", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"5s", std::nullopt},
      {".5", std::nullopt},
      {"5.", std::nullopt},
      {"1e3", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.setting + "\"");
    std::string problem;
    const std::optional<milliseconds> wait = lock_wait_of(c.setting, &problem);
    EXPECT_EQ(wait.has_value(), c.wait.has_value());
    if (wait && c.wait) {
      EXPECT_EQ(wait->count(), c.wait->count());
    }
    EXPECT_EQ(problem.empty(), c.wait.has_value()) << problem;
    if (!c.wait) {
      EXPECT_EQ(problem.rfind("TELVIX_LOCK_WAIT: ", 0), 0U) << problem;
    }
  }
}

TEST(HostSettingsTest, ReadsTheThreeSettingsFromTheEnvironment) {
  ::setenv("TELVIX_DRIVES", "C=/srv/bbs/drive_c", 1);
  ::setenv("TELVIX_LOCK_WAIT", "0.5", 1);
  ::setenv("TERM", "dumb", 1);
  HostSettings settings = read_host_settings();
  EXPECT_EQ(settings.drives, "C=/srv/bbs/drive_c");
  EXPECT_EQ(settings.lock_wait, "0.5");
  EXPECT_EQ(settings.terminal, "dumb");

  ::unsetenv("TELVIX_DRIVES");
  ::unsetenv("TELVIX_LOCK_WAIT");
  ::unsetenv("TERM");
  settings = read_host_settings();
  EXPECT_EQ(settings.drives, "");
  EXPECT_EQ(settings.lock_wait, "");
  EXPECT_EQ(settings.terminal, "");
}

TEST(HostSettingsTest, DrawsOnATerminalThatSaysItCanBeDrawnOn) {
  struct Case {
    const char* terminal;
    bool drawn;
  };
  const Case cases[] = {
      {"", false},     {"dumb", false}, {"xterm", true},
      {"vt100", true}, {"DUMB", true},  {"dumb ", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal_can_be_drawn_on(c.terminal), c.drawn) << "\"" << c.terminal << "\"";
  }
}

}  // namespace
}  // namespace telvix
