#include "common/encoding.h"

#include "common/run_error.h"

namespace telvix {
namespace {

unsigned byte_at(const Text& t, std::size_t i) { return static_cast<unsigned char>(t[i]); }

}  // namespace

Text pack_word(std::int16_t value) {
  const auto bits = static_cast<std::uint16_t>(value);
  return Text{static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

Text pack_long(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  Text bytes(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

std::int16_t unpack_word(const Text& t) {
  if (t.size() < 2) raise_error(error::kIllegalFunctionCall);
  return static_cast<std::int16_t>(
      static_cast<std::uint16_t>(byte_at(t, 0) | (byte_at(t, 1) << 8)));
}

std::int32_t unpack_long(const Text& t) {
  if (t.size() < 4) raise_error(error::kIllegalFunctionCall);
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(byte_at(t, i)) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

void put_bytes(Text& record, std::size_t offset, const Text& bytes) {
  if (offset > record.size() || bytes.size() > record.size() - offset) {
    raise_error(error::kIllegalFunctionCall);
  }
  record.replace(offset, bytes.size(), bytes);
}

Text get_bytes(const Text& record, std::size_t offset, std::size_t count) {
  if (offset > record.size() || count > record.size() - offset) {
    raise_error(error::kIllegalFunctionCall);
  }
  return record.substr(offset, count);
}

void store_counted(Text& record, std::size_t offset, std::size_t capacity, const Text& t) {
  if (t.size() > kMaxCountedText) {
    raise_error(value_failure(error::kIllegalFunctionCall, ValueField::kNameLength,
                              static_cast<double>(t.size()), kMaxCountedText));
  }
  // A text longer than the field is cut to it, so that the length byte never
  // names more characters than the field holds.
  const std::size_t kept = t.size() < capacity ? t.size() : capacity;
  Text field(1, static_cast<char>(static_cast<unsigned char>(kept)));
  field += t.substr(0, kept);
  field.append(capacity - kept, '\0');
  put_bytes(record, offset, field);
}

Text counted_text(const Text& record, std::size_t offset, std::size_t capacity) {
  const Text field = get_bytes(record, offset, capacity + 1);
  const std::size_t length = byte_at(field, 0);
  return field.substr(1, length < capacity ? length : capacity);
}

}  // namespace telvix
