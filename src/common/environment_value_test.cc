#include "common/environment_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "testing/fake_process.h"
#include "testing/test_support.h"

namespace telvix {
namespace {

class EnvironmentValueTest : public ::testing::Test {
 protected:
  FakeEnvironment environment_{{
      "PATH=C:\\DOS;C:\\BIN",
      "DSZLOGX=C:\\WRONG.LOG",  // a longer name that begins with the one asked for
      "dszlog=C:\\LOWER.LOG",   // the same name in lower case
      "DSZLOG= C:\\DSZ.LOG =A=B ",
      "DSZLOG=C:\\SECOND.LOG",  // a later duplicate never wins
      "EMPTY=",
      "NOEQUALS",
      "=C:=C:\\MAIL",
  }};
};

TEST_F(EnvironmentValueTest, MatchesExactNameAndTakesValueWhole) {
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"DSZLOG", " C:\\DSZ.LOG =A=B "},  // first match, blanks and equals signs kept
      {"dszlog", "C:\\LOWER.LOG"},
      {"Dszlog", ""},  // letter case matters
      {"DSZLO", ""},   // a prefix of a name is not the name
      {"DSZLOGX", "C:\\WRONG.LOG"},
      {"PATH", "C:\\DOS;C:\\BIN"},
      {"EMPTY", ""},
      {"NOEQUALS", ""},  // an entry without "=" defines nothing
      {"UNDEFINED", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(environment_value(environment_, c.name), c.value) << "name \"" << c.name << "\"";
    std::int16_t failure = -1;
    EXPECT_EQ(environment_value_or_failure(environment_, c.name, &failure), c.value) << c.name;
    EXPECT_EQ(failure, 0) << c.name;
  }
}

TEST_F(EnvironmentValueTest, RefusesNamesThatCannotBeVariables) {
  const char* const names[] = {"", " ", "DSZ LOG", "DSZLOG ", "=C:", "DSZLOG=", "A=B"};
  for (const char* name : names) {
    EXPECT_EQ(error_of([&] { environment_value(environment_, name); }), error::kIllegalFunctionCall)
        << "name \"" << name << "\"";
    // The form that does not raise tells the same number, with no value.
    std::int16_t failure = 0;
    EXPECT_EQ(environment_value_or_failure(environment_, name, &failure), "") << name;
    EXPECT_EQ(failure, error::kIllegalFunctionCall) << "name \"" << name << "\"";
  }
}

TEST_F(EnvironmentValueTest, EmptyEnvironmentGivesEmptyText) {
  EXPECT_EQ(environment_value(FakeEnvironment{}, "DSZLOG"), "");
}

}  // namespace
}  // namespace telvix
