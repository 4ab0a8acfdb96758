// read_line and at_end over any bytes, read in blocks of several sizes, and
// take_line over the same bytes held whole (mapped, and read in one piece).
// The lines are those that the line rules make of the data before the first
// 1Ah, taken one character at a time (testing/transfer_log_reference.h); no
// line holds a NUL; at_end never consumes anything and is true exactly when
// reading raises RunError 62; the only failures are RunError 5 and 62; the
// file is never changed, and no block is read twice.
//
// Input: byte 0 picks the block size (bits 0-2) and whether the data is
// repeated until it passes the longest line (bits 3 and 4); byte 1 says before
// which reads at_end is asked; the rest is the file.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/file_channel.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "testing/fake_file_system.h"
#include "testing/transfer_log_reference.h"

namespace telvix {
namespace {

constexpr std::size_t kLongestLine = 32766;
constexpr std::size_t kBlockSizes[] = {1, 2, 3, 7, 64, 511, 512, 65536};

using Reading = ReferenceReading;

// Reads the file line by line until a RunError; before read number r, at_end
// is asked (twice) when bit r % 8 of `asking` is set.
Reading read_all(FakeFileSystem& disk, std::size_t block, unsigned asking) {
  FileChannel channel(disk, block);
  TextFile& file = open_input(channel, "LOG.TXT");
  Reading reading;
  for (std::size_t r = 0;; ++r) {
    std::optional<bool> end;
    if ((asking >> (r % 8)) & 1U) {
      const int failure = error_of([&] { end = at_end(file); });
      FUZZ_REQUIRE(failure == -1, "at_end raised " + std::to_string(failure));
      FUZZ_REQUIRE(at_end(file) == *end, "at_end changed its answer");
    }
    Text line;
    reading.failure = error_of([&] { line = read_line(file); });
    if (end) {
      FUZZ_REQUIRE(*end == (reading.failure == error::kInputPastEnd),
                   "at_end said " + std::to_string(*end) + " before RunError " +
                       std::to_string(reading.failure));
    }
    if (reading.failure != -1) break;
    reading.lines.push_back(line);
  }
  close_file(file);
  return reading;
}

// The same with the file held whole, mapped or read in one piece, and its
// lines taken in place.
Reading take_all(FakeFileSystem& disk, bool mapped, unsigned asking) {
  disk.set_maps_files(mapped);
  FileChannel channel(disk);
  TextFile& file = open_input(channel, "LOG.TXT");
  hold_whole(file);
  Reading reading;
  for (std::size_t r = 0;; ++r) {
    std::optional<bool> end;
    if ((asking >> (r % 8)) & 1U) end = at_end(file);
    reading.failure = error_of([&] { reading.lines.emplace_back(take_line(file)); });
    if (end) {
      FUZZ_REQUIRE(*end == (reading.failure == error::kInputPastEnd),
                   "held whole, at_end said " + std::to_string(*end) + " before RunError " +
                       std::to_string(reading.failure));
    }
    if (reading.failure != -1) break;
  }
  close_file(file);
  return reading;
}

std::string lines_text(const std::vector<Text>& lines) {
  std::string out;
  for (const Text& line : lines) out += quoted(line) + "\n";
  return out;
}

}  // namespace
}  // namespace telvix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telvix;
  if (size < 2) return 0;
  const bool stretched = (data[0] & 0x18U) == 0x18U;
  // Long data is read in blocks of 64 bytes or more, so that a run stays quick.
  const std::size_t block = kBlockSizes[stretched ? 4U + (data[0] & 3U) : data[0] & 7U];
  const unsigned asking = data[1];
  std::string file(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (stretched && !file.empty()) {
    while (file.size() <= kLongestLine + 2) file += file;
  }

  FakeFileSystem disk;
  disk.add_file("C:\\LOG.TXT", file);
  const Reading reading = read_all(disk, block, asking);
  const Reading expected = reference_lines(file);

  FUZZ_REQUIRE(
      reading.failure == error::kInputPastEnd || reading.failure == error::kIllegalFunctionCall,
      "RunError " + std::to_string(reading.failure));
  FUZZ_REQUIRE(reading.failure == expected.failure && reading.lines == expected.lines,
               "block " + std::to_string(block) + ", data " + quoted(file.substr(0, 200)) +
                   "\nread (RunError " + std::to_string(reading.failure) + "):\n" +
                   lines_text(reading.lines) + "expected (RunError " +
                   std::to_string(expected.failure) + "):\n" + lines_text(expected.lines));

  // Lines and their ends never take more than the data before the mark.
  const std::size_t data_end = std::min(file.find('\x1A'), file.size());
  std::size_t taken = 0;
  for (const Text& line : reading.lines) {
    FUZZ_REQUIRE(line.find('\0') == std::string::npos, quoted(line));
    taken += line.size() + 1;
  }
  FUZZ_REQUIRE(taken <= data_end + 1, "lines longer than the data");

  // Reading changed nothing, released its file, and read each block once:
  // one open, the blocks up to the mark (and one that finds nothing), one close.
  FUZZ_REQUIRE(disk.contents("C:\\LOG.TXT") == file, "the file changed");
  FUZZ_REQUIRE(disk.open_handle_count() == 0, "a handle was left open");
  if (reading.failure == error::kInputPastEnd) {
    const std::size_t blocks = (data_end + block - 1) / block + 1;
    FUZZ_REQUIRE(disk.operation_count() <= blocks + 2, std::to_string(disk.operation_count()) +
                                                           " operations for " +
                                                           std::to_string(blocks) + " blocks");
  }

  // Held whole, the same lines and the same failure; the file unchanged.
  for (bool mapped : {false, true}) {
    FakeFileSystem whole_disk;
    whole_disk.add_file("C:\\LOG.TXT", file);
    const Reading held = take_all(whole_disk, mapped, asking);
    FUZZ_REQUIRE(held.failure == expected.failure && held.lines == expected.lines,
                 std::string(mapped ? "mapped" : "read whole") + ", data " +
                     quoted(file.substr(0, 200)) + "\ntaken (RunError " +
                     std::to_string(held.failure) + "):\n" + lines_text(held.lines) +
                     "expected (RunError " + std::to_string(expected.failure) + "):\n" +
                     lines_text(expected.lines));
    FUZZ_REQUIRE(whole_disk.contents("C:\\LOG.TXT") == file, "the file changed");
    FUZZ_REQUIRE(whole_disk.map_count() == (mapped && !file.empty() ? 1U : 0U), "not mapped");
  }
  return 0;
}
