// A listing of telvix-dump run over bytes in memory, for its tests: what it
// wrote and what it told.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dump/listing.h"
#include "testing/fake_byte_stream.h"

namespace telvix {

struct Listed {
  std::string output;
  std::vector<std::string> notes;
  std::optional<std::string> damage;
  std::optional<std::string> failure;
};

// What `list(source, out)` made of `contents`, read as a regular file or as
// a stream; its output must have been written whole.
template <typename List>
Listed listing_of(const std::string& contents, FakeSource::Kind kind, List list) {
  FakeSource source(contents, kind);
  FakeSink out;
  const ListingReport report = list(source, out);
  EXPECT_TRUE(report.written);
  return {out.bytes(), report.notes, report.damage, report.failure};
}

}  // namespace telvix
