/*
 * Checks that the base name alone decides the kind, whatever the folders, letter case or closing
 * blanks.
 */
#include "dump/dump_kind.h"

#include <gtest/gtest.h>

#include <optional>

namespace telvix {
namespace {

TEST(DumpKindTest, KindFollowsTheBaseName) {
  struct Case {
    const char* path;
    std::optional<DumpKind> kind;
  };
  // The two paths that hold both names show that a folder's name has no say. A suffix after
  // OUTBOUND.HIS spoils the match, whereas LASTCALL may be followed by anything; a closing tab is
  // not dropped as a blank is.
  const Case cases[] = {
      {"LASTCALL.1", DumpKind::kLastCall},
      {"lastcall", DumpKind::kLastCall},
      {"/srv/bbs/mail/LastCall.2", DumpKind::kLastCall},
      {"C:\\FD\\LASTCALL.1", DumpKind::kLastCall},
      {"OUTBOUND.HIS", DumpKind::kHistory},
      {"mail/outbound.his", DumpKind::kHistory},
      {"OUTBOUND.HIS.bak", std::nullopt},
      {"LASTCALL.1/OUTBOUND.HIS", DumpKind::kHistory},
      {"OUTBOUND.HIS/LASTCALL.1", DumpKind::kLastCall},
      {"old-LASTCALL.1", std::nullopt},
      {"INBOUND.HIS", std::nullopt},
      {"OUTBOUND.HIS ", DumpKind::kHistory},  // the blanks telvix drops
      {"OUTBOUND .HIS  ", DumpKind::kHistory},
      {"LASTCALL.1 ", DumpKind::kLastCall},
      {" OUTBOUND.HIS", std::nullopt},  // a leading blank stays
      {"OUTBOUND.HIS\t", std::nullopt},
      {"", std::nullopt},
      {"mail/", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dump_kind_of_name(c.path), c.kind) << c.path;
}

}  // namespace
}  // namespace telvix
