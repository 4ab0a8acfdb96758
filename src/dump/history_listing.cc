/*
 * Turns a history into CSV lines or into a heading with aligned columns. Either way the source is
 * cut into records, each record becomes a row of cells, and the text goes out block by block
 * through a writer that stops at the first output failure. CSV needs no widths and is read once.
 * For columns, a source of known length is read twice, to fit and then to write; any other is
 * aligned on the records held from its start. Read errors and stray bytes go into the report, for
 * the caller to tell.
 */
#include "dump/history_listing.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "dump/csv_text.h"
#include "dump/dump_text.h"
#include "dump/listing_cells.h"
#include "dump/record_reader.h"
#include "mailerstats/local_time.h"
#include "mailerstats/records.h"

namespace telvix {
namespace {

namespace hl = history_layout;

// The bytes behind the whole records of a history of `length` bytes: "48 stray
// bytes at offset 102".
std::string stray_bytes_phrase(std::uint64_t length) {
  // The remainder is the tail behind the last whole record, so length - stray is the offset where
  // that tail begins.
  const std::uint64_t stray = length % hl::kRecordLength;
  return counted(stray, " stray byte", " stray bytes") + " at offset " +
         std::to_string(length - stray);
}

// The title of the history column that shows the bytes TELVIX writes as zeros.
std::string history_unused_title() {
  std::string title = std::string(kUnusedByTelvix) + ":";
  for (const ByteRange& range : hl::kZeroBytes) {
    title += " " + std::to_string(range.first) + "-" + std::to_string(range.last);
  }
  return title + " (hex)";
}

// One history record, its cells as the columns or the CSV show them.
struct HistoryRow {
  // Holds one entry more than kTitles: the last cell, the unused bytes, has a title built at run
  // time.
  std::array<std::string, 8> cells;  // in the order of the columns below
  CountedName network_name, via_name;
  // Kept apart from the cell that joins all ranges, since CSV gives each range a field of its own.
  std::vector<std::string> unused_ranges;  // hex, one per range, for CSV
  bool unused_nonzero = false;
};

// These index the cells, the titles and the widths alike, so their order must match kTitles and
// the list in history_row. kUnused comes last and has no entry in kTitles.
enum Column { kNumber, kDate, kTime, kNetwork, kVia, kReceived, kSent, kUnused };
constexpr std::array<const char*, 7> kTitles = {"record", "date",     "time", "network",
                                                "via",    "received", "sent"};
constexpr bool right_aligned(std::size_t column) {
  return column == kNumber || column == kReceived || column == kSent;
}

// Makes the cells for both styles; the style decides only whether a double quote in a name is
// escaped here or kept for the CSV quoting.
HistoryRow history_row(const std::string& record, std::uint64_t number, DumpStyle style) {
  const QuoteMark quote = style == DumpStyle::kCsv ? QuoteMark::kKept : QuoteMark::kEscaped;
  HistoryRow row;
  const LocalTime time = read_history_time(record);
  row.network_name = counted_name(record, hl::kNetworkName, hl::kNetworkNameCapacity, quote);
  row.via_name = counted_name(record, hl::kViaName, hl::kViaNameCapacity, quote);
  std::string zeros;
  for (const ByteRange& range : hl::kZeroBytes) {
    // The last offset belongs to the range, hence the + 1: a range 3-5 is three bytes.
    zeros += record.substr(range.first, range.last - range.first + 1);
    row.unused_ranges.push_back(range_hex(record, range, ""));
  }
  // One byte other than zero in any range is enough to bring up the column.
  row.unused_nonzero = zeros.find_first_not_of('\0') != std::string::npos;
  row.cells = {std::to_string(number),
               pad_left(std::to_string(time.year), 4) + "-" + two_digits(time.month) + "-" +
                   two_digits(time.day),
               time_text(time),
               shown_name(row.network_name, hl::kNetworkNameCapacity),
               shown_name(row.via_name, hl::kViaNameCapacity),
               std::to_string(record_long(record, hl::kReceivedBytes)),
               std::to_string(record_long(record, hl::kSentBytes)),
               hex_bytes(zeros, " ")};
  return row;
}

// The fields must stay in the order of csv_row, with the unused ranges last in both.
std::string csv_header_line() {
  std::vector<std::string> header = {"file",      "record",          "date",
                                     "time",      "network_name",    "network_name_length",
                                     "via_name",  "via_name_length", "received_bytes",
                                     "sent_bytes"};
  for (const ByteRange& range : hl::kZeroBytes) {
    header.push_back(unused_column(range));
  }
  return csv_line(header);
}

// Takes the names and their stored lengths from the row itself, not from the name cells, which are
// made for the columns.
std::string csv_row(const std::string& label, const HistoryRow& row) {
  std::vector<std::string> fields = {label,
                                     row.cells[kNumber],
                                     row.cells[kDate],
                                     row.cells[kTime],
                                     row.network_name.text,
                                     std::to_string(row.network_name.length),
                                     row.via_name.text,
                                     std::to_string(row.via_name.length),
                                     row.cells[kReceived],
                                     row.cells[kSent]};
  fields.insert(fields.end(), row.unused_ranges.begin(), row.unused_ranges.end());
  return csv_line(fields);
}

// The widths of the columns, fitted to the rows they are to hold.
class HistoryColumns {
 public:
  // No column is narrower than its title.
  HistoryColumns() {
    for (std::size_t c = 0; c < kTitles.size(); ++c)
      widths_[c] = std::string_view(kTitles[c]).size();
  }

  // Must see the rows before title_line is called: widths and the extra column only grow, and a
  // title written earlier would not line up with later rows.
  void fit(const HistoryRow& row) {
    for (std::size_t c = 0; c < kTitles.size(); ++c)
      widths_[c] = std::max(widths_[c], row.cells[c].size());
    // Bytes that TELVIX writes as zeros get a column only when some record
    // holds something else there, as another program may have written it.
    unused_ = unused_ || row.unused_nonzero;
  }
  // For when the titles have to go out before all records are seen.
  void show_unused() { unused_ = true; }

  std::string title_line() const {
    std::array<std::string, 8> titles;
    std::copy(kTitles.begin(), kTitles.end(), titles.begin());
    titles[kUnused] = history_unused_title();
    return line_of(titles);
  }
  std::string line(const HistoryRow& row) const { return line_of(row.cells); }

 private:
  std::string line_of(const std::array<std::string, 8>& cells) const {
    // Eight columns with the unused bytes, otherwise seven; the eighth cell is simply left out.
    const std::size_t count = unused_ ? cells.size() : kTitles.size();
    std::string text;
    for (std::size_t c = 0; c < count; ++c) {
      if (c > 0) text += "  ";
      const bool last = c + 1 == count;
      // Only the unused column comes to the unpadded case, as without it the last column is the
      // right-aligned kSent. That case must stay ahead of pad_right, because widths_ has no entry
      // for the eighth column.
      text += right_aligned(c) ? pad_left(cells[c], widths_[c])
              : last           ? cells[c]
                               : pad_right(cells[c], widths_[c]);
    }
    return text + "\n";
  }

  std::array<std::size_t, 7> widths_{};
  bool unused_ = false;
};

// A length of 0 leaves out the stray bytes, which the stream listing uses while the end is still
// unknown.
std::string heading(const std::string& label, const std::string& records, std::uint64_t length) {
  std::string text =
      "== " + label + ": " + records + " of " + std::to_string(hl::kRecordLength) + " bytes";
  if (length % hl::kRecordLength != 0) text += ", then " + stray_bytes_phrase(length);
  return text + "\n";
}

// The listing written as it goes: false once the output failed.
class Writer {
 public:
  Writer(ByteSink& out, ListingReport& report) : out_(out), report_(report) {}
  bool write(const std::string& text) {
    // Once a write has failed, the short circuit keeps every later one from reaching the output.
    report_.written = report_.written && out_.write(text);
    // Empty text does not count as shown, so a block without rows leaves the flag as it was.
    report_.shown = report_.shown || !text.empty();
    return report_.written;
  }
  // The end of a block: what it made goes out before the next is read.
  bool flush() {
    report_.written = report_.written && out_.flush();
    return report_.written;
  }

 private:
  ByteSink& out_;
  ListingReport& report_;
};

void list_csv(const std::string& label, ByteSource& source, bool csv_header, Writer& writer,
              ListingReport& report) {
  // A failed write needs no more than a return here and below: the writer has already noted it in
  // the report.
  if (csv_header && !writer.write(csv_header_line())) return;
  RecordReader reader(source, hl::kRecordLength);
  // Counts on across the blocks, so the first record of the second block follows the last of the
  // first.
  std::uint64_t number = 0;
  for (std::string_view block = reader.next(); !block.empty(); block = reader.next()) {
    std::string text;
    for_each_record(block, hl::kRecordLength, [&](const std::string& record) {
      text += csv_row(label, history_row(record, ++number, DumpStyle::kCsv));
    });
    if (!writer.write(text) || !writer.flush()) return;
  }
  if (reader.failed()) report.failure = label + ": read error";
  report.damage = history_damage(label, reader.bytes_read());
}

// Writes the rows of the records of `block`, numbered on from `*number`.
bool write_rows(std::string_view block, const HistoryColumns& columns, std::uint64_t* number,
                Writer& writer) {
  std::string text;
  for_each_record(block, hl::kRecordLength, [&](const std::string& record) {
    text += columns.line(history_row(record, ++*number, DumpStyle::kColumns));
  });
  return writer.write(text) && writer.flush();
}

// Also serves to count: started at 0, the number ends as the count of records fitted.
void fit_rows(std::string_view block, HistoryColumns& columns, std::uint64_t* number) {
  for_each_record(block, hl::kRecordLength, [&](const std::string& record) {
    columns.fit(history_row(record, ++*number, DumpStyle::kColumns));
  });
}

// A regular file: its rows fitted in a first reading, written in a second.
void list_file_columns(const std::string& label, ByteSource& source, Writer& writer,
                       ListingReport& report) {
  HistoryColumns columns;
  std::uint64_t count = 0;
  std::uint64_t length = 0;
  {
    // This reader is confined to the first pass; the second starts a new one after the rewind.
    RecordReader reader(source, hl::kRecordLength);
    for (std::string_view block = reader.next(); !block.empty(); block = reader.next()) {
      fit_rows(block, columns, &count);
    }
    length = reader.bytes_read();
    // Nothing has been written yet, so a file that fails here leaves no heading behind.
    if (reader.failed() || !source.rewind()) {
      report.failure = label + ": read error";
      return;
    }
  }
  report.damage = history_damage(label, length);
  if (!writer.write(heading(label, records_phrase(count), length))) return;
  // A file without a whole record gets its heading only, not a row of titles.
  if (count == 0) return;
  if (!writer.write(columns.title_line())) return;
  RecordReader reader(source, hl::kRecordLength);
  std::uint64_t number = 0;
  // The file may change between the two readings. The heading has already told the count, so
  // records added since are not listed.
  for (std::string_view block = reader.next(); !block.empty() && number < count;
       block = reader.next()) {
    // Cuts the last block to what is still due: with 10 records counted and 8 written, at most two
    // more records' bytes are taken. A larger bound than the block leaves it whole.
    const std::uint64_t left = (count - number) * hl::kRecordLength;
    if (!write_rows(block.substr(0, left), columns, &number, writer)) return;
  }
  if (reader.failed()) {
    // Fewer records than in the first reading, without a read error: the file shrank meanwhile.
    report.failure = label + ": read error";
  } else if (number < count) {
    report.failure = label + ": cut short while it was read";
  }
}

// A stream: its first records held to align the columns on.
void list_stream_columns(const std::string& label, ByteSource& source, Writer& writer,
                         ListingReport& report) {
  RecordReader reader(source, hl::kRecordLength);
  // One record more than are aligned on, because only a further record proves that the stream goes
  // beyond them.
  constexpr std::size_t kHeldBytes = (kAlignedStreamRecords + 1) * hl::kRecordLength;
  std::string held;
  std::string_view block;
  while (held.size() < kHeldBytes && !(block = reader.next()).empty()) held += block;
  // Stopping short of the limit means that the reader ran out, so the held records are all there
  // are.
  const bool whole = held.size() < kHeldBytes;
  HistoryColumns columns;
  std::uint64_t count = 0;
  fit_rows(held, columns, &count);
  std::string records = records_phrase(count);
  if (!whole) {
    // The titles go out before the rest is read, so the column is shown in case a later record
    // needs it. Later cells wider than the fitted width are not cut; they push their row out of
    // line.
    columns.show_unused();
    records = "more than " + records_phrase(kAlignedStreamRecords);
  }
  const std::string shown_as = whole ? "" : ", shown as they are read";
  std::string text = heading(label, records, whole ? reader.bytes_read() : 0);
  // Inserted before the newline that ends the heading.
  text.insert(text.size() - 1, shown_as);
  if (!writer.write(text) || (count > 0 && !writer.write(columns.title_line()))) return;
  std::uint64_t number = 0;
  if (!write_rows(held, columns, &number, writer)) return;
  // Frees the held records before the rest of the stream is read; the rows still to come are made
  // straight from the reader's blocks.
  held = std::string();
  if (!whole) {
    for (block = reader.next(); !block.empty(); block = reader.next()) {
      if (!write_rows(block, columns, &number, writer)) return;
    }
  }
  if (reader.failed()) report.failure = label + ": read error";
  report.damage = history_damage(label, reader.bytes_read());
}

}  // namespace

// A source that can tell its length is taken as one that can be read twice; the others get a
// single reading.
ListingReport list_history(const std::string& label, ByteSource& source, DumpStyle style,
                           bool csv_header, ByteSink& out) {
  ListingReport report;
  Writer writer(out, report);
  if (style == DumpStyle::kCsv) {
    list_csv(label, source, csv_header, writer, report);
  } else if (source.length()) {
    list_file_columns(label, source, writer, report);
  } else {
    list_stream_columns(label, source, writer, report);
  }
  return report;
}

// An empty history is not damaged, as its length leaves no remainder.
std::optional<std::string> history_damage(const std::string& label, std::uint64_t length) {
  const std::uint64_t count = length / hl::kRecordLength;
  if (length % hl::kRecordLength == 0) return std::nullopt;
  return label + ": " + stray_bytes_phrase(length) + ", after " +
         counted(count, " whole record", " whole records") + "; the file is damaged";
}

std::string history_table(const std::string& records, std::size_t first_number) {
  HistoryColumns columns;
  // The number is raised before each use, so it starts one below the first: 5 here makes 4, and
  // the first row shows 5. It is set back after the fitting, which counts it up too.
  std::uint64_t number = first_number - 1;
  fit_rows(records, columns, &number);
  std::string table = columns.title_line();
  number = first_number - 1;
  for_each_record(records, hl::kRecordLength, [&](const std::string& record) {
    table += columns.line(history_row(record, ++number, DumpStyle::kColumns));
  });
  return table;
}

}  // namespace telvix
