#include "common/byte_scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "testing/test_support.h"

namespace telvix {
namespace {

const char* first_control_byte(const char* from, const char* end) {
  while (from < end && static_cast<unsigned char>(*from) >= 0x20) ++from;
  return from;
}

// Every range length up to a few vectors, every place of a control character
// in it (or none), each byte value below and just above 20h, the range cut
// out of a buffer of its own size so that a read past either end shows under
// the address sanitizer.
TEST(ByteScanTest, FindsTheFirstControlByteOfEveryRange) {
  with_each_vector_width([] {
    const unsigned char probes[] = {0x00, 0x09, 0x0A, 0x0D, 0x1A, 0x1F, 0x20, 0x7F, 0x80, 0xFF};
    for (std::size_t length = 0; length <= 100; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        for (unsigned char probe : probes) {
          const auto buffer = std::make_unique<char[]>(length > 0 ? length : 1);
          for (std::size_t i = 0; i < length; ++i) buffer[i] = static_cast<char>('A' + i % 26);
          if (at < length) buffer[at] = static_cast<char>(probe);
          const char* const end = buffer.get() + length;
          for (std::size_t from = 0; from <= length; from += 1 + from / 8) {
            const char* const start = buffer.get() + from;
            const char* const expected = first_control_byte(start, end);
            EXPECT_EQ(find_control_byte(start, end) - start, expected - start)
                << "length " << length << ", byte " << static_cast<int>(probe) << " at " << at
                << ", from " << from;
            EXPECT_EQ(find_control_byte_by_words(start, end) - start, expected - start)
                << "by words: length " << length << ", byte " << static_cast<int>(probe) << " at "
                << at << ", from " << from;
          }
        }
      }
    }
    std::mt19937 random(20);
    for (int round = 0; round < 3000; ++round) {
      const std::size_t length = random() % 300;
      const auto buffer = std::make_unique<char[]>(length + 1);
      for (std::size_t i = 0; i < length; ++i) {
        // Now and then a control character among printable bytes and high ones.
        const auto value = random() % 40 == 0 ? random() % 0x20 : 0x20 + random() % 0xE0;
        buffer[i] = static_cast<char>(value);
      }
      const char* const end = buffer.get() + length;
      const std::size_t from = length > 0 ? random() % length : 0;
      const char* const start = buffer.get() + from;
      EXPECT_EQ(find_control_byte(start, end), first_control_byte(start, end)) << "round " << round;
    }
  });
}

// Pairs at every distance a packet name can put between its first byte and
// its dot, in ranges of every length up to a few vectors and of random bytes,
// the range and the bytes after it that the pair may reach cut out of a
// buffer of their own size.
TEST(ByteScanTest, FindsTheFirstPairOfBytesAtADistance) {
  with_each_vector_width([] {
    std::mt19937 random(21);
    const char alphabet[] = {'H', 'h', '.', 'x', 'U'};
    for (int round = 0; round < 20000; ++round) {
      const std::size_t length = random() % 90;
      const std::size_t distance = random() % 12;
      const auto buffer = std::make_unique<char[]>(length + distance + 1);
      for (std::size_t i = 0; i < length + distance; ++i) {
        buffer[i] = alphabet[random() % (round % 2 == 0 ? 5 : 3)];
      }
      const char* const end = buffer.get() + length;
      const std::size_t from = length > 0 ? random() % (length + 1) : 0;
      const char* const start = buffer.get() + from;
      const char* const expected = find_byte_pair_bytewise(start, end, 'H', 'h', distance, '.');
      EXPECT_EQ(find_byte_pair(start, end, 'H', 'h', distance, '.'), expected)
          << "round " << round << ": length " << length << ", distance " << distance;
      EXPECT_EQ(find_byte_pair_near(start, end, 'H', 'h', distance, '.'), expected)
          << "round " << round << ": length " << length << ", distance " << distance;
    }
  });
}

// The byte looked for at every place of every short range, or nowhere, in a
// buffer of the range's own size.
TEST(ByteScanTest, FindsTheFirstByteOfEveryShortRange) {
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      const auto buffer = std::make_unique<char[]>(length > 0 ? length : 1);
      for (std::size_t i = 0; i < length; ++i) buffer[i] = i % 3 == 0 ? '\x01' : '-';
      if (at < length) buffer[at] = '.';
      if (at + 5 < length) buffer[at + 5] = '.';
      for (std::size_t from = 0; from <= length; ++from) {
        const char* const start = buffer.get() + from;
        const char* const end = buffer.get() + length;
        const char* expected = start;
        while (expected < end && *expected != '.') ++expected;
        EXPECT_EQ(find_byte(start, end, '.') - start, expected - start)
            << "length " << length << ", '.' at " << at << ", from " << from;
      }
    }
  }
}

#if defined(TELVIX_VECTOR_SCANS)
// Whether a byte stands among 64, at each place of it or at none, with each
// width of vector.
TEST(ByteScanTest, TellsWhetherAByteStandsAmong64) {
  std::mt19937 random(23);
  for (int round = 0; round < 2000; ++round) {
    char block[64];
    for (char& c : block) c = static_cast<char>(random() % 256);
    for (char& c : block) {
      if (c == '.') c = ',';
    }
    const std::size_t at = random() % 65;
    if (at < 64) block[at] = '.';
    EXPECT_EQ(Sse2ControlBytes::holds_64(block, '.'), at < 64) << "'.' at " << at;
    if (machine_has_avx2()) {
      EXPECT_EQ(Avx2ControlBytes::holds_64(block, '.'), at < 64) << "AVX2: '.' at " << at;
    }
  }
}
#endif

// The stretches of marked blocks that a range gives are, together, exactly
// its bytes whose blocks were marked: by mark, where the byte stands in the
// part marked, or by hand (a stale mark, as a line whose NULs were dropped
// leaves behind). Ranges of every length up to several words of marks, the
// marked byte nowhere, once or often, the marked range cut out of a buffer of
// its own size.
TEST(ByteScanTest, MarkedStretchesHoldEveryPlaceOfTheMarkedByte) {
  std::mt19937 random(24);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t size = round % 10 == 0 ? random() % 9000 : random() % 700;
    const auto buffer = std::make_unique<char[]>(size + 1);
    const unsigned density = round % 3 == 0 ? 0 : (round % 3 == 1 ? 1 : 40);
    for (std::size_t i = 0; i < size; ++i) {
      buffer[i] = density > 1 && random() % density == 0 ? '.' : 'x';
    }
    if (density == 1 && size > 0) buffer[random() % size] = '.';
    const char* const base = buffer.get();
    BlockMarks marks(base, size, '.');
    // The marked part, and the blocks marked by hand.
    const std::size_t part_from = size > 0 && round % 4 == 0 ? random() % size : 0;
    const std::size_t part_to =
        round % 4 == 0 ? part_from + random() % (size - part_from + 1) : size;
    marks.mark(base + part_from, base + part_to);
    std::string marked_blocks(size / BlockMarks::kBlock + 1, '-');
    for (std::size_t i = part_from; i < part_to; ++i) {
      if (buffer[i] == '.') marked_blocks[i / BlockMarks::kBlock] = 'M';
    }
    if (round % 5 == 0 && size > 0) {
      const std::size_t block = random() % (size / BlockMarks::kBlock + 1);
      marks.mark_blocks(block / 64, std::uint64_t{1} << (block % 64));
      marked_blocks[block] = 'M';
    }
    for (int range = 0; range < 5; ++range) {
      const std::size_t from = size > 0 ? random() % (size + 1) : 0;
      const std::size_t to = from + random() % (size - from + 1);
      std::string expected(to - from, '-');
      for (std::size_t i = from; i < to; ++i) {
        if (marked_blocks[i / BlockMarks::kBlock] == 'M') expected[i - from] = 'M';
      }
      std::string found(to - from, '-');
      const char* const end = base + to;
      const char* stretch_end = end;
      const char* last_end = base + from;
      for (const char* stretch = marks.marked_stretch(base + from, end, &stretch_end);
           stretch != end; stretch = marks.marked_stretch(stretch_end, end, &stretch_end)) {
        ASSERT_TRUE(stretch >= last_end && stretch < stretch_end && stretch_end <= end)
            << "round " << round << ": a stretch out of order or out of the range";
        for (const char* at = stretch; at < stretch_end; ++at) {
          found[static_cast<std::size_t>(at - base) - from] = 'M';
        }
        last_end = stretch_end;
      }
      EXPECT_EQ(found, expected) << "round " << round << ": size " << size << ", range " << from
                                 << " to " << to << ", marked blocks " << marked_blocks;
    }
  }
}

// Without marks, the whole range is one stretch.
TEST(ByteScanTest, WithoutMarksTheWholeRangeIsOneStretch) {
  const char bytes[] = "no marks were made";
  const BlockMarks marks;
  const char* stretch_end = nullptr;
  EXPECT_EQ(marks.marked_stretch(bytes + 3, bytes + 10, &stretch_end), bytes + 3);
  EXPECT_EQ(stretch_end, bytes + 10);
  EXPECT_EQ(marks.marked_stretch(bytes + 10, bytes + 10, &stretch_end), bytes + 10);
}

}  // namespace
}  // namespace telvix
