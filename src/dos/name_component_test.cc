#include "dos/name_component.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace telvix {
namespace {

TEST(NameComponentTest, GivesTheFormOfOneComponent) {
  struct ComponentCase {
    const char* component;
    const char* form;  // nullptr: refused
  };
  const ComponentCase cases[] = {
      {"dsz.log", "DSZ.LOG"},
      {"lastcall1", "LASTCALL.1"},
      {"Mixed.Txt", "MIXED.TXT"},
      {"transfer_logs", "TRANSFER._LO"},
      {"README", "README"},
      {"x.", "X"},
      {"archive.tar.gz", nullptr},
      {"longfilename.txt", nullptr},
      {".hidden", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"", nullptr},
      {"a+b", nullptr},
      {"a b", "A B"},
      {"a\\b", nullptr},
      {"a/b", nullptr},
  };
  for (const ComponentCase& c : cases) {
    const std::optional<std::string> got = normalise_component(c.component);
    if (c.form == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.component << " -> " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("(refused)"), c.form) << c.component;
    }
  }
}

}  // namespace
}  // namespace telvix
