// Record 1 of a LASTCALL file in readable form, for telvix-dump and for the dry
// run of telvix: aligned columns or CSV. Record 1 is read alone: of a longer
// file, or an endless stream, nothing behind it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dump/listing.h"
#include "platform/byte_stream.h"

namespace telvix {

// How much of record 1 a listing shows: every byte, or the names, the
// counters and the byte totals only (in CSV: every column but the unused bytes).
enum class LastCallDetail { kWhole, kBrief };

// Writes the listing of record 1 of `source` to `out`. `label` is the name in
// the heading, the CSV file column and the notes, as it is to be shown. CSV
// starts with its header line when `csv_header` is set, so that several files
// make one table.
//
// A file shorter than the 224-byte record is shown with the missing bytes as
// zeros, as the mailer and TELVIX read it, with a note; of a longer file only
// record 1 is shown, with a note. A file that cannot be read shows nothing.
ListingReport list_last_call(const std::string& label, ByteSource& source, DumpStyle style,
                             bool csv_header, LastCallDetail detail, ByteSink& out);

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

}  // namespace telvix
