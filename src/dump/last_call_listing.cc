#include "dump/last_call_listing.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "dump/csv_text.h"
#include "dump/dump_text.h"
#include "dump/listing_cells.h"
#include "dump/record_reader.h"
#include "mailerstats/records.h"

namespace telvix {
namespace {

namespace lc = last_call_layout;

// The bytes at the start of a file, at most record 1, and what is known of
// the file's length.
struct RecordOne {
  std::string record;  // 224 bytes, the missing ones as zeros
  std::size_t read = 0;
  // The file's length; nullopt for a stream that goes on behind record 1.
  std::optional<std::uint64_t> length;
  bool failed = false;
};

RecordOne read_record_one(ByteSource& source) {
  RecordOne one;
  // Of a stream one byte more is read, to tell whether it goes on.
  const std::optional<std::uint64_t> length = source.length();
  const std::size_t wanted = lc::kRecordLength + (length ? 0 : 1);
  std::optional<std::string> start = read_start(source, wanted);
  if (!start) {
    one.failed = true;
    return one;
  }
  std::string bytes = std::move(*start);
  one.read = bytes.size();
  const bool ended = one.read < wanted;
  // A file cut short since it was opened is as long as what was read.
  if (ended || (length && one.read < lc::kRecordLength)) {
    one.length = one.read;
  } else if (length) {
    one.length = length;
  }
  one.read = std::min(one.read, lc::kRecordLength);
  bytes.resize(lc::kRecordLength);
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(one.read), bytes.end(), '\0');
  one.record = std::move(bytes);
  return one;
}

// What the listing says of a file of another length than record 1.
std::optional<std::string> length_note(const std::string& label, const RecordOne& one) {
  const std::string shown_part =
      "; only record 1 (bytes 0-" + std::to_string(lc::kRecordLength - 1) + ") is shown";
  if (!one.length) return label + ": more than " + bytes_phrase(lc::kRecordLength) + shown_part;
  const std::uint64_t length = *one.length;
  if (length > lc::kRecordLength) return label + ": " + bytes_phrase(length) + shown_part;
  if (length == lc::kRecordLength) return std::nullopt;
  const std::uint64_t missing = lc::kRecordLength - length;
  return label + ": " + bytes_phrase(length) + ", shorter than record 1 (" +
         bytes_phrase(lc::kRecordLength) + "); the missing " + bytes_phrase(missing) +
         (missing == 1 ? " is" : " are") + " shown as zeros, as the mailer and TELVIX read them";
}

// Sixteen bytes a line, each line led by the offset of its first byte.
std::string hex_dump_lines(const std::string& record, ByteRange range) {
  std::string lines;
  for (std::size_t start = range.first; start <= range.last; start += 16) {
    const std::size_t count = std::min<std::size_t>(16, range.last - start + 1);
    lines += pad_left(std::to_string(start), 6) + "  " +
             hex_bytes(std::string_view(record).substr(start, count), " ") + "\n";
  }
  return lines;
}

// Record 1's numbers after the cleared words, in the order they stand: the
// counters (16-bit words) and the byte totals (32 bits), each with its CSV
// column and its name in the columns.
struct NumberField {
  std::size_t offset;
  const char* column;
  const char* name;
  bool is_long;
};
constexpr NumberField kNumberFields[] = {
    {lc::kFirstCallCounter, "first_call_counter", "first call counter", false},
    {lc::kReceivedCounter, "received_counter", "received counter", false},
    {lc::kSentCounter, "sent_counter", "sent counter", false},
    {lc::kSecondCallCounter, "second_call_counter", "second call counter", false},
    {lc::kReceivedTotal, "received_total", "received byte total", true},
    {lc::kSentTotal, "sent_total", "sent byte total", true},
};

std::string number_value(const std::string& record, const NumberField& field) {
  return field.is_long ? std::to_string(record_long(record, field.offset))
                       : std::to_string(record_word(record, field.offset));
}

// The cleared word `w` (from 0), which TELVIX only clears.
std::string cleared_word(const std::string& record, std::size_t w) {
  return std::to_string(record_word(record, lc::kClearedWords + 2 * w));
}

std::string csv_listing(const std::string& label, const std::string& record, bool csv_header,
                        bool whole_record) {
  std::string text;
  if (csv_header) {
    std::vector<std::string> header = {"file", "network_name", "network_name_length", "via_name",
                                       "via_name_length"};
    for (std::size_t w = 0; w < lc::kClearedWordCount; ++w) {
      header.push_back("word_" + std::to_string(lc::kClearedWords + 2 * w));
    }
    for (const NumberField& field : kNumberFields) header.push_back(field.column);
    if (whole_record) {
      for (const ByteRange& range : lc::kMailerBytes) header.push_back(unused_column(range));
    }
    text += csv_line(header);
  }
  const CountedName network =
      counted_name(record, lc::kNetworkName, lc::kNetworkNameCapacity, QuoteMark::kKept);
  const CountedName via =
      counted_name(record, lc::kViaName, lc::kViaNameCapacity, QuoteMark::kKept);
  std::vector<std::string> row = {label, network.text, std::to_string(network.length), via.text,
                                  std::to_string(via.length)};
  for (std::size_t w = 0; w < lc::kClearedWordCount; ++w) row.push_back(cleared_word(record, w));
  for (const NumberField& field : kNumberFields) row.push_back(number_value(record, field));
  if (whole_record) {
    for (const ByteRange& range : lc::kMailerBytes) row.push_back(range_hex(record, range, ""));
  }
  return text + csv_line(row);
}

std::string columns_listing(const std::string& label, const std::string& record,
                            bool whole_record) {
  std::string text =
      "== " + label + ": record 1 of " + std::to_string(lc::kRecordLength) + " bytes\n";
  text += "offset  field                value\n";
  for (const ShownField& field : last_call_fields(record)) {
    // The brief listing leaves out the four words, which TELVIX only clears.
    if (!whole_record && field.offset == lc::kClearedWords) continue;
    text += last_call_field_line(field, field.value);
  }
  if (!whole_record) return text;
  text += std::string("offset  ") + kUnusedByTelvix + ", written back as read (hex)\n";
  for (const ByteRange& range : lc::kMailerBytes) text += hex_dump_lines(record, range);
  return text;
}

}  // namespace

ListingReport list_last_call(const std::string& label, ByteSource& source, DumpStyle style,
                             bool csv_header, LastCallDetail detail, ByteSink& out) {
  ListingReport report;
  const RecordOne one = read_record_one(source);
  if (one.failed) {
    report.failure = label + ": read error";
    return report;
  }
  if (std::optional<std::string> note = length_note(label, one)) {
    report.notes.push_back(std::move(*note));
  }
  const bool whole_record = detail == LastCallDetail::kWhole;
  report.written =
      out.write(style == DumpStyle::kCsv ? csv_listing(label, one.record, csv_header, whole_record)
                                         : columns_listing(label, one.record, whole_record));
  report.shown = true;
  return report;
}

std::vector<ShownField> last_call_fields(const std::string& record) {
  std::vector<ShownField> fields;
  const CountedName network =
      counted_name(record, lc::kNetworkName, lc::kNetworkNameCapacity, QuoteMark::kEscaped);
  const CountedName via =
      counted_name(record, lc::kViaName, lc::kViaNameCapacity, QuoteMark::kEscaped);
  fields.push_back(
      {lc::kNetworkName, "network name", shown_name(network, lc::kNetworkNameCapacity)});
  fields.push_back({lc::kViaName, "via name", shown_name(via, lc::kViaNameCapacity)});
  std::string cleared;
  for (std::size_t w = 0; w < lc::kClearedWordCount; ++w) {
    if (w > 0) cleared += ' ';
    cleared += cleared_word(record, w);
  }
  fields.push_back({lc::kClearedWords, "cleared words", cleared});
  for (const NumberField& field : kNumberFields) {
    fields.push_back({field.offset, field.name, number_value(record, field)});
  }
  return fields;
}

std::string last_call_field_line(const ShownField& field, const std::string& value) {
  return pad_left(std::to_string(field.offset), 6) + "  " + pad_right(field.name, 21) + value +
         "\n";
}

}  // namespace telvix
