#include "common/encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testing/test_support.h"

namespace telvix {
namespace {

using namespace std::string_literals;

TEST(EncodingTest, Words) {
  struct Case {
    std::int16_t value;
    Text bytes;
  };
  const Case cases[] = {
      {-1, "\xFF\xFF"s},  {0, "\x00\x00"s},    {1, "\x01\x00"s},     {1995, "\xCB\x07"s},
      {255, "\xFF\x00"s}, {256, "\x00\x01"s},  {32767, "\xFF\x7F"s}, {-32768, "\x00\x80"s},
      {-2, "\xFE\xFF"s},  {-256, "\x00\xFF"s},
  };
  for (const Case& c : cases) {
    EXPECT_BYTES_EQ(c.bytes, pack_word(c.value));
    EXPECT_EQ(unpack_word(c.bytes), c.value) << hex_dump(c.bytes);
  }
  EXPECT_EQ(unpack_word("\x34\x12zz"), 0x1234);  // only the first two count
  EXPECT_EQ(error_of([] { unpack_word("x"); }), error::kIllegalFunctionCall);
  EXPECT_EQ(error_of([] { unpack_word(""); }), error::kIllegalFunctionCall);
}

TEST(EncodingTest, Longs) {
  struct Case {
    std::int32_t value;
    Text bytes;
  };
  const Case cases[] = {
      {46080, "\x00\xB4\x00\x00"s},
      {48213, "\x55\xBC\x00\x00"s},
      {-1, "\xFF\xFF\xFF\xFF"s},
      {0, "\x00\x00\x00\x00"s},
      {0x01020304, "\x04\x03\x02\x01"s},
      {2147483647, "\xFF\xFF\xFF\x7F"s},
      {-2147483647 - 1, "\x00\x00\x00\x80"s},
      {65535, "\xFF\xFF\x00\x00"s},
  };
  for (const Case& c : cases) {
    EXPECT_BYTES_EQ(c.bytes, pack_long(c.value));
    EXPECT_EQ(unpack_long(c.bytes), c.value) << hex_dump(c.bytes);
  }
  EXPECT_EQ(unpack_long("\x33\x07\x00\x00\x99"s), 1843);  // only the first four count
  EXPECT_EQ(error_of([] { unpack_long("xyz"); }), error::kIllegalFunctionCall);
}

TEST(EncodingTest, RecordBytes) {
  Text record = "abcdefgh";
  put_bytes(record, 2, "XY");
  EXPECT_BYTES_EQ("abXYefgh", record);
  put_bytes(record, 6, "\0\0"s);
  EXPECT_BYTES_EQ("abXYef\0\0"s, record);
  put_bytes(record, 8, "");
  EXPECT_BYTES_EQ("XYef", get_bytes(record, 2, 4));
  EXPECT_BYTES_EQ("", get_bytes(record, 8, 0));

  // Outside the record: refused, the record unchanged.
  const Text before = record;
  EXPECT_EQ(error_of([&] { put_bytes(record, 7, "XY"); }), error::kIllegalFunctionCall);
  EXPECT_EQ(error_of([&] { put_bytes(record, 9, ""); }), error::kIllegalFunctionCall);
  EXPECT_EQ(error_of([&] { get_bytes(record, 6, 3); }), error::kIllegalFunctionCall);
  EXPECT_EQ(error_of([&] { get_bytes(record, 9, 0); }), error::kIllegalFunctionCall);
  EXPECT_BYTES_EQ(before, record);
}

TEST(EncodingTest, CountedStrings) {
  struct Case {
    Text text;
    Text field;  // length byte and 5 character bytes
  };
  const Case cases[] = {
      {"HUB", "\x03HUB\0\0"s},
      {"", "\0\0\0\0\0\0"s},
      {"HUB42", "\x05HUB42"s},
      {"HUB420", "\x05HUB42"s},        // cut to the field
      {Text(255, 'V'), "\x05VVVVV"s},  // the longest text that is stored
      {"A\0B"s,
       "\x03"
       "A\0B\0\0"s},  // NULs are characters
  };
  for (const Case& c : cases) {
    Text record = "##" + Text(6, '?') + "##";
    store_counted(record, 2, 5, c.text);
    EXPECT_BYTES_EQ("##" + c.field + "##", record);
    const Text kept = c.text.substr(0, 5);
    EXPECT_BYTES_EQ(kept, counted_text(record, 2, 5));
  }
}

TEST(EncodingTest, CountedStringOfCapacity30) {
  Text record(40, '#');
  store_counted(record, 2, 30, "HUB");
  EXPECT_BYTES_EQ("##\x03HUB"s + Text(27, '\0') + "#######", record);
  EXPECT_BYTES_EQ("HUB", counted_text(record, 2, 30));
  store_counted(record, 2, 30, "");
  EXPECT_BYTES_EQ("##" + Text(31, '\0') + "#######", record);
}

TEST(EncodingTest, RefusedTextsLeaveTheFieldUnchanged) {
  Text record = "\x02OK\0\0"s;
  const Text before = record;
  EXPECT_EQ(error_of([&] { store_counted(record, 0, 4, Text(256, 'x')); }),
            error::kIllegalFunctionCall);
  EXPECT_EQ(error_of([&] { store_counted(record, 1, 4, "A"); }),
            error::kIllegalFunctionCall);  // field past the record
  EXPECT_BYTES_EQ(before, record);
}

TEST(EncodingTest, DamagedLengthBytesNeverReadPastTheField) {
  struct Case {
    Text field;  // length byte and 3 character bytes, then the next field
    Text text;
  };
  const Case cases[] = {
      {"\x03"
       "ABC"
       "tail"s,
       "ABC"},
      {"\x04"
       "ABC"
       "tail"s,
       "ABC"},
      {"\xFF"
       "ABC"
       "tail"s,
       "ABC"},
      {"\x01"
       "ABC"
       "tail"s,
       "A"},
      {"\x02"
       "A\0C"
       "tail"s,
       "A\0"s},
  };
  for (const Case& c : cases) EXPECT_BYTES_EQ(c.text, counted_text(c.field, 0, 3));
  EXPECT_EQ(error_of([] {
              counted_text(
                  "\x03"
                  "AB"s,
                  0, 3);
            }),
            5);  // the field is cut short
}

}  // namespace
}  // namespace telvix
