#include "dump/dump_format.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "common/encoding.h"
#include "common/text.h"
#include "mailerstats/local_time.h"
#include "mailerstats/records.h"

namespace telvix {
namespace {

namespace lc = last_call_layout;
namespace hl = history_layout;

unsigned length_byte(const std::string& record, std::size_t offset) {
  return static_cast<unsigned char>(record[offset]);
}

std::string bytes_of(const std::string& record, ByteRange range) {
  return get_bytes(record, range.first, range.last - range.first + 1);
}

// A counted name: its meaningful characters, and a warning when the length
// byte claims more than the field holds.
struct CountedName {
  std::string text;
  unsigned length;
  bool overlong;
};

CountedName counted_name(const std::string& record, std::size_t offset, std::size_t capacity,
                         QuoteMark quote) {
  const unsigned length = length_byte(record, offset);
  return {printable_text(counted_text(record, offset, capacity), quote), length, length > capacity};
}

std::string shown_name(const CountedName& name, std::size_t capacity) {
  std::string shown = "\"" + name.text + "\"";
  if (name.overlong) {
    shown += "  (length byte " + std::to_string(name.length) + ", field holds " +
             std::to_string(capacity) + ")";
  }
  return shown;
}

// Bytes that TELVIX does not use: a CSV column named by their offsets.
std::string unused_column(ByteRange range) {
  return "unused_" + std::to_string(range.first) + "_" + std::to_string(range.last);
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

std::string bytes_phrase(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// The bytes behind the whole records of a history of `length` bytes: "48 stray
// bytes at offset 102".
std::string stray_bytes_phrase(std::size_t length) {
  const std::size_t stray = length % hl::kRecordLength;
  return std::to_string(stray) + (stray == 1 ? " stray byte" : " stray bytes") + " at offset " +
         std::to_string(length - stray);
}

constexpr char kUnusedByTelvix[] = "unused by TELVIX";

// The title of the history column that shows the bytes TELVIX writes as zeros.
std::string history_unused_title() {
  std::string title = std::string(kUnusedByTelvix) + ":";
  for (const ByteRange& range : hl::kZeroBytes) {
    title += " " + std::to_string(range.first) + "-" + std::to_string(range.last);
  }
  return title + " (hex)";
}

// One history record, its cells as the columns and the CSV show them.
struct HistoryRow {
  std::string number, date, time, network, via, received, sent, unused;
  CountedName network_name, via_name;
  std::vector<std::string> unused_ranges;  // hex, one per range, for CSV
  bool unused_nonzero;
};

HistoryRow history_row(const std::string& record, std::size_t number, DumpStyle style) {
  const QuoteMark quote = style == DumpStyle::kCsv ? QuoteMark::kKept : QuoteMark::kEscaped;
  HistoryRow row;
  row.number = std::to_string(number);
  const LocalTime time = read_history_time(record);
  row.date = pad_left(std::to_string(time.year), 4) + "-" + two_digits(time.month) + "-" +
             two_digits(time.day);
  row.time = time_text(time);
  row.network_name = counted_name(record, hl::kNetworkName, hl::kNetworkNameCapacity, quote);
  row.via_name = counted_name(record, hl::kViaName, hl::kViaNameCapacity, quote);
  row.network = shown_name(row.network_name, hl::kNetworkNameCapacity);
  row.via = shown_name(row.via_name, hl::kViaNameCapacity);
  row.received = std::to_string(record_long(record, hl::kReceivedBytes));
  row.sent = std::to_string(record_long(record, hl::kSentBytes));
  std::string zeros;
  for (const ByteRange& range : hl::kZeroBytes) {
    zeros += bytes_of(record, range);
    row.unused_ranges.push_back(hex_bytes(bytes_of(record, range), ""));
  }
  row.unused_nonzero = zeros.find_first_not_of('\0') != std::string::npos;
  row.unused = hex_bytes(zeros, " ");
  return row;
}

std::vector<HistoryRow> history_rows(const std::string& records, std::size_t first_number,
                                     DumpStyle style) {
  std::vector<HistoryRow> rows;
  for (std::size_t r = 0; r < records.size() / hl::kRecordLength; ++r) {
    rows.push_back(history_row(records.substr(r * hl::kRecordLength, hl::kRecordLength),
                               first_number + r, style));
  }
  return rows;
}

// The columns of `rows`: the title line, then a line per row.
std::string history_columns(const std::vector<HistoryRow>& rows) {
  // Bytes that TELVIX writes as zeros get a column only when some record holds
  // something else there, as another program may have written it.
  const bool show_unused = std::any_of(rows.begin(), rows.end(),
                                       [](const HistoryRow& row) { return row.unused_nonzero; });
  const std::string unused_title = history_unused_title();
  struct Column {
    const char* title;
    std::string HistoryRow::*field;
    bool right;
  };
  std::vector<Column> columns = {
      {"record", &HistoryRow::number, true}, {"date", &HistoryRow::date, false},
      {"time", &HistoryRow::time, false},    {"network", &HistoryRow::network, false},
      {"via", &HistoryRow::via, false},      {"received", &HistoryRow::received, true},
      {"sent", &HistoryRow::sent, true},
  };
  if (show_unused) columns.push_back({unused_title.c_str(), &HistoryRow::unused, false});
  std::vector<std::size_t> widths;
  for (const Column& column : columns) {
    std::size_t width = std::string_view(column.title).size();
    for (const HistoryRow& row : rows) width = std::max(width, (row.*column.field).size());
    widths.push_back(width);
  }
  std::string table;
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
    table += text + "\n";
  };
  emit([](const Column& column) { return std::string(column.title); });
  for (const HistoryRow& row : rows) {
    emit([&row](const Column& column) { return row.*column.field; });
  }
  return table;
}

}  // namespace

std::optional<DumpKind> dump_kind_of_name(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string base = upper_case(slash == std::string::npos ? path : path.substr(slash + 1));
  if (base.rfind("LASTCALL", 0) == 0) return DumpKind::kLastCall;
  if (base == kHistoryFileName) return DumpKind::kHistory;
  return std::nullopt;
}

std::string printable_text(const std::string& bytes, QuoteMark quote) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\\') {
      text += "\\\\";
    } else if (code >= 0x20 && code < 0x7F && (c != '"' || quote == QuoteMark::kKept)) {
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
  const bool quoted = text.find_first_of(",\"\r\n") != std::string::npos ||
                      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quoted) return text;
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

std::string csv_line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += csv_field(fields[i]);
  }
  return line + "\n";
}

std::string records_phrase(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

std::string pad_left(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string pad_right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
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
    cleared += std::to_string(record_word(record, lc::kClearedWords + 2 * w));
  }
  fields.push_back({lc::kClearedWords, "cleared words", cleared});
  const std::pair<const char*, std::size_t> counters[] = {
      {"first call counter", lc::kFirstCallCounter},
      {"received counter", lc::kReceivedCounter},
      {"sent counter", lc::kSentCounter},
      {"second call counter", lc::kSecondCallCounter},
  };
  for (const auto& [name, offset] : counters) {
    fields.push_back({offset, name, std::to_string(record_word(record, offset))});
  }
  const std::pair<const char*, std::size_t> totals[] = {
      {"received byte total", lc::kReceivedTotal},
      {"sent byte total", lc::kSentTotal},
  };
  for (const auto& [name, offset] : totals) {
    fields.push_back({offset, name, std::to_string(record_long(record, offset))});
  }
  return fields;
}

std::string last_call_field_line(const ShownField& field, const std::string& value) {
  return pad_left(std::to_string(field.offset), 6) + "  " + pad_right(field.name, 21) + value +
         "\n";
}

std::string history_table(const std::string& records, std::size_t first_number) {
  return history_columns(history_rows(records, first_number, DumpStyle::kColumns));
}

DumpListing dump_last_call(const std::string& label, const std::string& contents, DumpStyle style,
                           bool csv_header, LastCallDetail detail) {
  const bool whole_record = detail == LastCallDetail::kWhole;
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

  if (style == DumpStyle::kCsv) {
    if (csv_header) {
      std::vector<std::string> header = {"file", "network_name", "network_name_length", "via_name",
                                         "via_name_length"};
      for (std::size_t w = 0; w < lc::kClearedWordCount; ++w) {
        header.push_back("word_" + std::to_string(lc::kClearedWords + 2 * w));
      }
      header.insert(header.end(), {"first_call_counter", "received_counter", "sent_counter",
                                   "second_call_counter", "received_total", "sent_total"});
      if (whole_record) {
        for (const ByteRange& range : lc::kMailerBytes) header.push_back(unused_column(range));
      }
      listing.output += csv_line(header);
    }
    const CountedName network =
        counted_name(record, lc::kNetworkName, lc::kNetworkNameCapacity, QuoteMark::kKept);
    const CountedName via =
        counted_name(record, lc::kViaName, lc::kViaNameCapacity, QuoteMark::kKept);
    std::vector<std::string> row = {label, network.text, std::to_string(network.length), via.text,
                                    std::to_string(via.length)};
    for (std::size_t w = 0; w < lc::kClearedWordCount; ++w) {
      row.push_back(std::to_string(record_word(record, lc::kClearedWords + 2 * w)));
    }
    for (std::size_t offset :
         {lc::kFirstCallCounter, lc::kReceivedCounter, lc::kSentCounter, lc::kSecondCallCounter}) {
      row.push_back(std::to_string(record_word(record, offset)));
    }
    for (std::size_t offset : {lc::kReceivedTotal, lc::kSentTotal}) {
      row.push_back(std::to_string(record_long(record, offset)));
    }
    if (whole_record) {
      for (const ByteRange& range : lc::kMailerBytes) {
        row.push_back(hex_bytes(bytes_of(record, range), ""));
      }
    }
    listing.output += csv_line(row);
    return listing;
  }

  listing.output +=
      "== " + label + ": record 1 of " + std::to_string(lc::kRecordLength) + " bytes\n";
  listing.output += "offset  field                value\n";
  for (const ShownField& field : last_call_fields(record)) {
    // The brief listing leaves out the four words, which TELVIX only clears.
    if (!whole_record && field.offset == lc::kClearedWords) continue;
    listing.output += last_call_field_line(field, field.value);
  }
  if (!whole_record) return listing;
  listing.output += std::string("offset  ") + kUnusedByTelvix + ", written back as read (hex)\n";
  for (const ByteRange& range : lc::kMailerBytes) listing.output += hex_dump_lines(record, range);
  return listing;
}

std::optional<std::string> history_damage(const std::string& label, std::size_t length) {
  const std::size_t count = length / hl::kRecordLength;
  if (length % hl::kRecordLength == 0) return std::nullopt;
  return label + ": " + stray_bytes_phrase(length) + ", after " +
         (count == 1 ? std::string("1 whole record") : std::to_string(count) + " whole records") +
         "; the file is damaged";
}

DumpListing dump_history(const std::string& label, const std::string& contents, DumpStyle style,
                         bool csv_header) {
  DumpListing listing;
  const std::size_t count = contents.size() / hl::kRecordLength;
  const std::size_t whole = count * hl::kRecordLength;
  const std::size_t stray = contents.size() - whole;
  listing.damage = history_damage(label, contents.size());
  const std::vector<HistoryRow> rows = history_rows(contents.substr(0, whole), 1, style);

  if (style == DumpStyle::kCsv) {
    if (csv_header) {
      std::vector<std::string> header = {"file",      "record",          "date",
                                         "time",      "network_name",    "network_name_length",
                                         "via_name",  "via_name_length", "received_bytes",
                                         "sent_bytes"};
      for (const ByteRange& range : hl::kZeroBytes) header.push_back(unused_column(range));
      listing.output += csv_line(header);
    }
    for (const HistoryRow& row : rows) {
      std::vector<std::string> fields = {label,
                                         row.number,
                                         row.date,
                                         row.time,
                                         row.network_name.text,
                                         std::to_string(row.network_name.length),
                                         row.via_name.text,
                                         std::to_string(row.via_name.length),
                                         row.received,
                                         row.sent};
      fields.insert(fields.end(), row.unused_ranges.begin(), row.unused_ranges.end());
      listing.output += csv_line(fields);
    }
    return listing;
  }

  listing.output += "== " + label + ": " + records_phrase(count) + " of " +
                    std::to_string(hl::kRecordLength) + " bytes";
  if (stray != 0) listing.output += ", then " + stray_bytes_phrase(contents.size());
  listing.output += "\n";
  if (!rows.empty()) listing.output += history_columns(rows);
  return listing;
}

}  // namespace telvix
