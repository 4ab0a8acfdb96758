#include "common/byte_scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <random>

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

}  // namespace
}  // namespace telvix
