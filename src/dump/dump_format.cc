#include "dump/dump_format.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "common/encoding.h"
#include "common/text.h"
#include "mailerstats/records.h"

namespace telvix {
namespace {

namespace lc = last_call_layout;
namespace hl = history_layout;

// Counters are 16-bit words that wrap at 65536, so they are shown unsigned.
unsigned word_at(const std::string& record, std::size_t offset) {
  return static_cast<std::uint16_t>(unpack_word(get_bytes(record, offset, 2)));
}

long long long_at(const std::string& record, std::size_t offset) {
  return unpack_long(get_bytes(record, offset, 4));
}

unsigned length_byte(const std::string& record, std::size_t offset) {
  return static_cast<unsigned char>(record[offset]);
}

std::string bytes_of(const std::string& record, ByteRange range) {
  return get_bytes(record, range.first, range.last - range.first + 1);
}

std::string pad_left(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string pad_right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string two_digits(unsigned value) {
  return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

// A counted name: its meaningful characters, and a warning when the length
// byte claims more than the field holds.
struct CountedName {
  std::string text;
  unsigned length;
  bool overlong;
};

CountedName counted_name(const std::string& record, std::size_t offset, std::size_t capacity) {
  const unsigned length = length_byte(record, offset);
  return {printable_text(counted_text(record, offset, capacity)), length, length > capacity};
}

std::string shown_name(const CountedName& name, std::size_t capacity) {
  std::string shown = "\"" + name.text + "\"";
  if (name.overlong) {
    shown += "  (length byte " + std::to_string(name.length) + ", field holds " +
             std::to_string(capacity) + ")";
  }
  return shown;
}

std::string csv_line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += csv_field(fields[i]);
  }
  return line + "\n";
}

std::string range_column(const char* prefix, ByteRange range) {
  return std::string(prefix) + std::to_string(range.first) + "_" + std::to_string(range.last);
}

// Sixteen bytes a line, each line led by the offset of its first byte.
std::string hex_dump_lines(const std::string& record, ByteRange range) {
  std::string lines;
  for (std::size_t start = range.first; start <= range.last; start += 16) {
    const std::size_t count = std::min<std::size_t>(16, range.last - start + 1);
    lines += pad_left(std::to_string(start), 6) + "  " +
             hex_bytes(get_bytes(record, start, count), " ") + "\n";
  }
  return lines;
}

std::string records_phrase(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

std::string bytes_phrase(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace

std::optional<DumpKind> dump_kind_of_name(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string base = upper_case(slash == std::string::npos ? path : path.substr(slash + 1));
  if (base.rfind("LASTCALL", 0) == 0) return DumpKind::kLastCall;
  if (base == kHistoryFileName) return DumpKind::kHistory;
  return std::nullopt;
}

std::string printable_text(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\\') {
      text += "\\\\";
    } else if (code >= 0x20 && code < 0x7F && c != '"') {
      text += c;
    } else {
      text += "\\x";
      text += kDigits[code >> 4];
      text += kDigits[code & 0xF];
    }
  }
  return text;
}

std::string csv_field(const std::string& text) {
  const bool quoted = text.find_first_of(",\"") != std::string::npos ||
                      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quoted) return text;
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

std::string hex_bytes(const std::string& bytes, const std::string& separator) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += separator;
    const auto code = static_cast<unsigned char>(bytes[i]);
    text += kDigits[code >> 4];
    text += kDigits[code & 0xF];
  }
  return text;
}

DumpListing dump_last_call(const std::string& label, const std::string& contents, DumpStyle style,
                           bool csv_header) {
  DumpListing listing;
  const std::size_t length = contents.size();
  if (length < lc::kRecordLength) {
    const std::size_t missing = lc::kRecordLength - length;
    listing.notes.push_back(label + ": " + bytes_phrase(length) + ", shorter than record 1 (" +
                            bytes_phrase(lc::kRecordLength) + "); the missing " +
                            bytes_phrase(missing) + (missing == 1 ? " is" : " are") +
                            " shown as zeros, as the mailer and TELVIX read them");
  } else if (length > lc::kRecordLength) {
    listing.notes.push_back(label + ": " + bytes_phrase(length) + "; only record 1 (bytes 0-" +
                            std::to_string(lc::kRecordLength - 1) + ") is shown");
  }
  std::string record = contents.substr(0, lc::kRecordLength);
  record.resize(lc::kRecordLength, '\0');

  const CountedName network = counted_name(record, lc::kNetworkName, lc::kNetworkNameCapacity);
  const CountedName via = counted_name(record, lc::kViaName, lc::kViaNameCapacity);
  const std::pair<const char*, std::size_t> counters[] = {
      {"first call counter", lc::kFirstCallCounter},
      {"received counter", lc::kReceivedCounter},
      {"sent counter", lc::kSentCounter},
      {"second call counter", lc::kSecondCallCounter},
  };
  const std::pair<const char*, std::size_t> totals[] = {
      {"received byte total", lc::kReceivedTotal},
      {"sent byte total", lc::kSentTotal},
  };

  if (style == DumpStyle::kCsv) {
    if (csv_header) {
      std::vector<std::string> header = {"file", "network_name", "network_name_length", "via_name",
                                         "via_name_length"};
      for (std::size_t w = 0; w < lc::kClearedWordCount; ++w) {
        header.push_back("word_" + std::to_string(lc::kClearedWords + 2 * w));
      }
      header.insert(header.end(), {"first_call_counter", "received_counter", "sent_counter",
                                   "second_call_counter", "received_total", "sent_total"});
      for (const ByteRange& range : lc::kMailerBytes) {
        header.push_back(range_column("bytes_", range));
      }
      listing.output += csv_line(header);
    }
    std::vector<std::string> row = {label, network.text, std::to_string(network.length), via.text,
                                    std::to_string(via.length)};
    for (std::size_t w = 0; w < lc::kClearedWordCount; ++w) {
      row.push_back(std::to_string(word_at(record, lc::kClearedWords + 2 * w)));
    }
    for (const auto& counter : counters)
      row.push_back(std::to_string(word_at(record, counter.second)));
    for (const auto& total : totals) row.push_back(std::to_string(long_at(record, total.second)));
    for (const ByteRange& range : lc::kMailerBytes) {
      row.push_back(hex_bytes(bytes_of(record, range), ""));
    }
    listing.output += csv_line(row);
    return listing;
  }

  auto line = [&listing](std::size_t offset, const std::string& field, const std::string& value) {
    listing.output +=
        pad_left(std::to_string(offset), 6) + "  " + pad_right(field, 21) + value + "\n";
  };
  listing.output +=
      "== " + label + ": record 1 of " + std::to_string(lc::kRecordLength) + " bytes\n";
  listing.output += "offset  field                value\n";
  line(lc::kNetworkName, "network name", shown_name(network, lc::kNetworkNameCapacity));
  line(lc::kViaName, "via name", shown_name(via, lc::kViaNameCapacity));
  std::string cleared;
  for (std::size_t w = 0; w < lc::kClearedWordCount; ++w) {
    if (w > 0) cleared += ' ';
    cleared += std::to_string(word_at(record, lc::kClearedWords + 2 * w));
  }
  line(lc::kClearedWords, "cleared words", cleared);
  for (const auto& counter : counters) {
    line(counter.second, counter.first, std::to_string(word_at(record, counter.second)));
  }
  for (const auto& total : totals) {
    line(total.second, total.first, std::to_string(long_at(record, total.second)));
  }
  listing.output += "offset  other bytes (hex)\n";
  for (const ByteRange& range : lc::kMailerBytes) listing.output += hex_dump_lines(record, range);
  return listing;
}

DumpListing dump_history(const std::string& label, const std::string& contents, DumpStyle style,
                         bool csv_header) {
  DumpListing listing;
  const std::size_t length = contents.size();
  const std::size_t count = length / hl::kRecordLength;
  const std::size_t over = length % hl::kRecordLength;
  if (over != 0) {
    listing.error = label + ": " + bytes_phrase(length) + " is not a whole number of " +
                    std::to_string(hl::kRecordLength) + "-byte records (" + records_phrase(count) +
                    " and " + bytes_phrase(over) + " over); the file is damaged";
    return listing;
  }

  struct Row {
    std::string number, date, time, network, via, received, sent, other;
    CountedName network_name, via_name;
    bool other_nonzero;
  };
  std::vector<Row> rows;
  for (std::size_t r = 0; r < count; ++r) {
    const std::string record = contents.substr(r * hl::kRecordLength, hl::kRecordLength);
    Row row;
    row.number = std::to_string(r + 1);
    row.date = pad_left(std::to_string(word_at(record, hl::kYear)), 4) + "-" +
               two_digits(word_at(record, hl::kMonth)) + "-" +
               two_digits(word_at(record, hl::kDay));
    row.time = two_digits(word_at(record, hl::kHour)) + ":" +
               two_digits(word_at(record, hl::kMinute)) + ":" +
               two_digits(word_at(record, hl::kSecond));
    row.network_name = counted_name(record, hl::kNetworkName, hl::kNetworkNameCapacity);
    row.via_name = counted_name(record, hl::kViaName, hl::kViaNameCapacity);
    row.network = shown_name(row.network_name, hl::kNetworkNameCapacity);
    row.via = shown_name(row.via_name, hl::kViaNameCapacity);
    row.received = std::to_string(long_at(record, hl::kReceivedBytes));
    row.sent = std::to_string(long_at(record, hl::kSentBytes));
    std::string zeros;
    for (const ByteRange& range : hl::kZeroBytes) zeros += bytes_of(record, range);
    row.other_nonzero = zeros.find_first_not_of('\0') != std::string::npos;
    row.other = hex_bytes(zeros, style == DumpStyle::kCsv ? "" : " ");
    rows.push_back(std::move(row));
  }

  if (style == DumpStyle::kCsv) {
    if (csv_header) {
      listing.output +=
          csv_line({"file", "record", "date", "time", "network_name", "network_name_length",
                    "via_name", "via_name_length", "received_bytes", "sent_bytes", "other_bytes"});
    }
    for (const Row& row : rows) {
      listing.output +=
          csv_line({label, row.number, row.date, row.time, row.network_name.text,
                    std::to_string(row.network_name.length), row.via_name.text,
                    std::to_string(row.via_name.length), row.received, row.sent, row.other});
    }
    return listing;
  }

  listing.output += "== " + label + ": " + records_phrase(count) + " of " +
                    std::to_string(hl::kRecordLength) + " bytes\n";
  if (rows.empty()) return listing;

  // Bytes that TELVIX writes as zeros get a column only when some record holds
  // something else there, as another program may have written it.
  const bool show_other =
      std::any_of(rows.begin(), rows.end(), [](const Row& row) { return row.other_nonzero; });
  struct Column {
    const char* title;
    std::string Row::*field;
    bool right;
  };
  std::vector<Column> columns = {
      {"record", &Row::number, true}, {"date", &Row::date, false},
      {"time", &Row::time, false},    {"network", &Row::network, false},
      {"via", &Row::via, false},      {"received", &Row::received, true},
      {"sent", &Row::sent, true},
  };
  if (show_other) columns.push_back({"other bytes (hex)", &Row::other, false});
  std::vector<std::size_t> widths;
  for (const Column& column : columns) {
    std::size_t width = std::string_view(column.title).size();
    for (const Row& row : rows) width = std::max(width, (row.*column.field).size());
    widths.push_back(width);
  }
  auto emit = [&](auto cell_of) {
    std::string text;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const std::string cell = cell_of(columns[c]);
      if (c > 0) text += "  ";
      const bool last = c + 1 == columns.size();
      text += columns[c].right ? pad_left(cell, widths[c])
              : last           ? cell
                               : pad_right(cell, widths[c]);
    }
    listing.output += text + "\n";
  };
  emit([](const Column& column) { return std::string(column.title); });
  for (const Row& row : rows) {
    emit([&row](const Column& column) { return row.*column.field; });
  }
  return listing;
}

}  // namespace telvix
