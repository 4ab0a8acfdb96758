#include "common/encoding.h"

#include <gtest/gtest.h>

#include "common/test_support.h"

namespace telvix {
namespace {

TEST(EncodingTest, Integers) {
  struct WordCase {
    std::int16_t value;
    const char* bytes;
  };
  for (const WordCase& c :
       {WordCase{-1, "\xFF\xFF"}, WordCase{1995, "\xCB\x07"}, WordCase{-32768, "\x00\x80"},
        WordCase{32767, "\xFF\x7F"}, WordCase{0, "\x00\x00"}}) {
    const Text bytes(c.bytes, 2);
    EXPECT_BYTES_EQ(bytes, pack_word(c.value));
    EXPECT_EQ(unpack_word(bytes), c.value);
  }
  EXPECT_BYTES_EQ(Text("\x00\xB4\x00\x00", 4), pack_long(46080));
  EXPECT_BYTES_EQ(Text("\x55\xBC\x00\x00", 4), pack_long(48213));
  EXPECT_BYTES_EQ(Text("\x00\x00\x00\x80", 4), pack_long(-2147483647 - 1));
  EXPECT_EQ(unpack_long(Text("\xFF\xFF\xFF\xFF", 4)), -1);
  EXPECT_EQ(unpack_long(Text("\x33\x07\x00\x00\x99", 5)), 1843);  // only the first four count
  EXPECT_EQ(error_of([] { unpack_word("x"); }), 5);
  EXPECT_EQ(error_of([] { unpack_long("xyz"); }), 5);
}

TEST(EncodingTest, CountedStrings) {
  Text record(40, '#');
  store_counted(record, 2, 30, "HUB");
  EXPECT_BYTES_EQ("##" + Text(1, 3) + "HUB" + Text(27, '\0') + "#######", record);
  EXPECT_EQ(counted_text(record, 2, 30), "HUB");

  store_counted(record, 2, 30, "");
  EXPECT_BYTES_EQ("##" + Text(31, '\0') + "#######", record);
  EXPECT_EQ(counted_text(record, 2, 30), "");

  // A name longer than its field is cut to it, with the field's capacity as
  // its length.
  Text field(39, '#');
  store_counted(field, 0, 38, Text(39, 'V'));
  EXPECT_BYTES_EQ(Text(1, 38) + Text(38, 'V'), field);
  EXPECT_EQ(counted_text(field, 0, 38), Text(38, 'V'));

  // Longer than 255: refused, the field unchanged.
  const Text before = field;
  EXPECT_EQ(error_of([&] { store_counted(field, 0, 38, Text(256, 'x')); }), 5);
  EXPECT_EQ(field, before);

  // A damaged length byte never reads past the field.
  Text damaged = Text(1, '\xFF') + "ABC" + "tail";
  EXPECT_EQ(counted_text(damaged, 0, 3), "ABC");
}

}  // namespace
}  // namespace telvix
