// The mailer's statistics files in readable form, for telvix-dump and for the
// dry run of telvix: record 1 of a LASTCALL file and every record of
// OUTBOUND.HIS, as aligned columns or as CSV. The formatting is pure: the
// caller reads the file and prints the result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace telvix {

enum class DumpKind { kLastCall, kHistory };
enum class DumpStyle { kColumns, kCsv };
// How much of record 1 a LASTCALL listing shows: every byte, or the names, the
// counters and the byte totals only (in CSV: every column but the unused bytes).
enum class LastCallDetail { kWhole, kBrief };

// The kind that a file's name tells: a base name that begins with LASTCALL, or
// the base name OUTBOUND.HIS, in any letter case; nullopt for any other name.
// Both "/" and "\" separate folders.
std::optional<DumpKind> dump_kind_of_name(const std::string& path);

struct DumpListing {
  std::string output;              // for standard output
  std::vector<std::string> notes;  // for standard error; the listing stands
  // For standard error: the file is damaged. The output shows what of it is
  // whole.
  std::optional<std::string> damage;
};

// `label` is the name shown in the heading and in the CSV file column;
// `contents` the whole file. CSV output starts with its header line when
// `csv_header` is set, so that several files of one kind make one table.
//
// A LASTCALL file shorter than its 224-byte record is shown with the missing
// bytes as zeros, as the mailer and TELVIX read it, with a note; of a longer
// file only record 1 is shown, with a note.
DumpListing dump_last_call(const std::string& label, const std::string& contents, DumpStyle style,
                           bool csv_header, LastCallDetail detail = LastCallDetail::kWhole);
// An OUTBOUND.HIS whose length is not a whole number of 102-byte records is
// damaged: its whole records are shown, and the damage tells where the stray
// bytes behind them begin.
DumpListing dump_history(const std::string& label, const std::string& contents, DumpStyle style,
                         bool csv_header);
// The damage of an OUTBOUND.HIS of `length` bytes, as dump_history tells it;
// nullopt for a whole number of records.
std::optional<std::string> history_damage(const std::string& label, std::size_t length);

// One named field of record 1 as the columns show it: offset, name, value.
struct ShownField {
  std::size_t offset;
  std::string name;
  std::string value;
};
// `record` is a whole record 1 (224 bytes).
std::vector<ShownField> last_call_fields(const std::string& record);
// A field's line in the columns, its value as given.
std::string last_call_field_line(const ShownField& field, const std::string& value);

// The columns of history records, the title line and one line per record,
// numbered from `first_number`; `records` holds whole records only.
std::string history_table(const std::string& records, std::size_t first_number);

// The rules below are part of the output.

// How a double quote stands in printable_text: escaped in the columns, where
// names stand in double quotes; kept in CSV, whose quoting doubles it.
enum class QuoteMark { kEscaped, kKept };

// Bytes as plain ASCII: the printable characters as they are, except "\" as
// "\\" and, when escaped, the double quote as "\x22"; every other byte as
// "\xHH".
std::string printable_text(const std::string& bytes, QuoteMark quote = QuoteMark::kEscaped);
// A CSV field (RFC 4180): in double quotes, with inner quotes doubled, when it
// holds a comma, a double quote, a carriage return or a line feed, or begins
// or ends with a blank; as it is otherwise.
std::string csv_field(const std::string& text);
// The fields as one CSV line, ended by a line feed.
std::string csv_line(const std::vector<std::string>& fields);
// Bytes as upper-case hex pairs separated by `separator`.
std::string hex_bytes(const std::string& bytes, const std::string& separator);
// "1 record", "2 records".
std::string records_phrase(std::size_t count);
// `text` with blanks in front (pad_left) or behind (pad_right) up to `width`.
std::string pad_left(const std::string& text, std::size_t width);
std::string pad_right(const std::string& text, std::size_t width);

}  // namespace telvix
