// The two binary records that TELVIX writes into the mailer's files, each laid
// out once here, beside the code that packs and reads it: record 1 of the
// last-call file LASTCALL<suffix> and one record of the outbound history
// OUTBOUND.HIS. TELVIX and telvix-dump both work from these descriptions.
//
// Offsets count from the record's first byte. Integers are little-endian two's
// complement. A CountedString of N is one length byte followed by N character
// bytes, NUL-filled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/text.h"
#include "mailerstats/local_time.h"

namespace telvix {

// "LASTCALL" followed directly by the suffix from TELVIX.DAT names the file.
inline constexpr char kLastCallBaseName[] = "LASTCALL";
inline constexpr char kHistoryFileName[] = "OUTBOUND.HIS";

// Bytes first..last of a record, both included.
struct ByteRange {
  std::size_t first;
  std::size_t last;
};

// Record 1 of LASTCALL<suffix>: 224 bytes. The record belongs to the mailer;
// TELVIX knows only the fields below and writes every other byte back as read.
//
//   offset width  field
//        0    84  the mailer's own bytes
//       84    31  network name, CountedString of 30
//      115    41  via name, CountedString of 40
//      156     8  four 16-bit words, set to 0 on every call
//      164    34  the mailer's own bytes
//      198     2  first call counter, 16-bit, +1 on every call
//      200     2  the mailer's own bytes
//      202     2  received-packet counter, 16-bit, +1 when the .QWK is recorded
//      204     2  sent-packet counter, 16-bit, +1 when the .REP is recorded
//      206     2  second call counter, 16-bit, +1 on every call
//      208     8  the mailer's own bytes
//      216     4  received-packet byte total, signed 32-bit
//      220     4  sent-packet byte total, signed 32-bit
namespace last_call_layout {
inline constexpr std::size_t kRecordLength = 224;
inline constexpr std::size_t kNetworkName = 84;
inline constexpr std::size_t kNetworkNameCapacity = 30;
inline constexpr std::size_t kViaName = 115;
inline constexpr std::size_t kViaNameCapacity = 40;
inline constexpr std::size_t kClearedWords = 156;
inline constexpr std::size_t kClearedWordCount = 4;
inline constexpr std::size_t kFirstCallCounter = 198;
inline constexpr std::size_t kReceivedCounter = 202;
inline constexpr std::size_t kSentCounter = 204;
inline constexpr std::size_t kSecondCallCounter = 206;
inline constexpr std::size_t kReceivedTotal = 216;
inline constexpr std::size_t kSentTotal = 220;
// The bytes TELVIX does not know.
inline constexpr ByteRange kMailerBytes[] = {
    {0, kNetworkName - 1},
    {kClearedWords + 2 * kClearedWordCount, kFirstCallCounter - 1},
    {kFirstCallCounter + 2, kReceivedCounter - 1},
    {kSecondCallCounter + 2, kReceivedTotal - 1},
};
}  // namespace last_call_layout

// The counters and totals of record 1. The counters are words that wrap at
// 65536, so they are kept unsigned.
struct LastCallCounts {
  std::uint16_t first_calls = 0;
  std::uint16_t received_packets = 0;
  std::uint16_t sent_packets = 0;
  std::uint16_t second_calls = 0;
  std::int32_t received_total = 0;
  std::int32_t sent_total = 0;
};

// `record` is a whole record 1 in both.
LastCallCounts read_last_call_counts(const Text& record);
void write_last_call_counts(Text& record, const LastCallCounts& counts);
// Sets the four words at 156 to 0.
void clear_last_call_words(Text& record);

// One record of OUTBOUND.HIS: 102 bytes, every byte written.
//
//   offset width  field
//        0     2  year, 16-bit
//        2    10  month, day, hour, minute, second: each a word, value in the
//                 low byte and 0 in the high byte
//       12     8  four words, 0
//       20    31  network name, CountedString of 30
//       51    39  via name, CountedString of 38
//       90     2  word, 0
//       92     4  received-packet (.QWK) byte count, signed 32-bit
//       96     4  sent-packet (.REP) byte count, signed 32-bit
//      100     2  word, 0
namespace history_layout {
inline constexpr std::size_t kRecordLength = 102;
inline constexpr std::size_t kYear = 0;
inline constexpr std::size_t kMonth = 2;
inline constexpr std::size_t kDay = 4;
inline constexpr std::size_t kHour = 6;
inline constexpr std::size_t kMinute = 8;
inline constexpr std::size_t kSecond = 10;
inline constexpr std::size_t kNetworkName = 20;
inline constexpr std::size_t kNetworkNameCapacity = 30;
inline constexpr std::size_t kViaName = 51;
inline constexpr std::size_t kViaNameCapacity = 38;
inline constexpr std::size_t kReceivedBytes = 92;
inline constexpr std::size_t kSentBytes = 96;
// The bytes TELVIX always writes as zeros.
inline constexpr ByteRange kZeroBytes[] = {
    {12, kNetworkName - 1},
    {90, 91},
    {100, 101},
};
}  // namespace history_layout

struct HistoryFields {
  LocalTime time;
  Text network_name;
  Text via_name;
  std::int32_t received_bytes = 0;
  std::int32_t sent_bytes = 0;
};

// The 102 bytes of a record. Names longer than their fields are cut to them;
// a name over 255 characters is RunError 5.
Text pack_history_record(const HistoryFields& fields);
// The date and time of a whole record, each field its word as stored (0 to
// 65535): a damaged record may hold any value there.
LocalTime read_history_time(const Text& record);

// The integers of a record at `offset`: a 16-bit word read unsigned, as the
// counters wrap at 65536, and a signed 32-bit integer.
std::uint16_t record_word(const Text& record, std::size_t offset);
std::int32_t record_long(const Text& record, std::size_t offset);

}  // namespace telvix
