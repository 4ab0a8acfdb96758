#include "dump/record_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "testing/fake_byte_stream.h"

namespace telvix {
namespace {

// Bytes that tell where each stands.
std::string numbered_bytes(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>('A' + i % 23);
  return bytes;
}

// Every block gives whole records, however the source cuts its reads; the
// bytes behind the last whole record are counted, never given.
TEST(RecordReaderTest, GivesWholeRecordsWhateverTheReads) {
  struct Case {
    std::size_t length;
    std::size_t chunk;
  };
  const Case cases[] = {
      {0, 1000},
      {9, 1000},
      {10, 1000},
      {95, 1000},
      {95, 1},
      {95, 7},
      {100, 10},
      {100, 3},
      {30005, 4096},
      {30005, 30005},
      // More than a block at once: blocks of at most 1024 records.
      {10 * 1024 * 3 + 4, 1 << 20},
  };
  constexpr std::size_t kLength = 10;
  for (const Case& c : cases) {
    const std::string bytes = numbered_bytes(c.length);
    FakeSource source(bytes, FakeSource::Kind::kStream);
    source.set_chunk(c.chunk);
    RecordReader reader(source, kLength);
    std::string given;
    for (std::string_view block = reader.next(); !block.empty(); block = reader.next()) {
      EXPECT_EQ(block.size() % kLength, 0u) << c.length << "/" << c.chunk;
      EXPECT_LE(block.size(), RecordReader::kBlockRecords * kLength);
      given += block;
    }
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(given, bytes.substr(0, c.length - c.length % kLength)) << c.length << "/" << c.chunk;
    EXPECT_EQ(reader.bytes_read(), c.length);
  }
}

// A stream's records come as soon as they are there: one read of a whole
// record gives it, without waiting for a block to fill.
TEST(RecordReaderTest, GivesWhatAStreamHasAtOnce) {
  FakeSource source(numbered_bytes(35), FakeSource::Kind::kStream);
  source.set_chunk(10);
  RecordReader reader(source, 10);
  EXPECT_EQ(reader.next().size(), 10u);
  EXPECT_EQ(source.given(), 10u);
}

TEST(RecordReaderTest, AFailedReadEndsAfterTheWholeRecordsBeforeIt) {
  const std::string bytes = numbered_bytes(100);
  FakeSource source(bytes, FakeSource::Kind::kStream);
  source.set_chunk(25);
  source.fail_at(60);  // the third read, of bytes 50 to 74, fails
  RecordReader reader(source, 10);
  std::string given;
  for (std::string_view block = reader.next(); !block.empty(); block = reader.next()) {
    given += block;
  }
  EXPECT_TRUE(reader.failed());
  EXPECT_EQ(given, bytes.substr(0, 50));
}

}  // namespace
}  // namespace telvix
