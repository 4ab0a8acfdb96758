// The records of an OUTBOUND.HIS file in readable form, for telvix-dump and
// for the dry run of telvix: aligned columns or CSV, one line per record,
// written as the records are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "dump/listing.h"
#include "platform/byte_stream.h"

namespace telvix {

// Of a stream, this many records are held to align the columns on: a longer
// stream is listed as it comes, with the columns as wide as those records
// need (a wider cell later widens its own line only) and the column of the
// bytes TELVIX writes as zeros always shown, since any later record may hold
// something there.
inline constexpr std::size_t kAlignedStreamRecords = 8192;

// Writes the listing of the records of `source` to `out`. `label` is the name
// in the heading, the CSV file column and the reports, as it is to be shown.
// CSV starts with its header line when `csv_header` is set, so that several
// files make one table. The columns of a regular file are aligned on all its
// records, which are read twice for that.
//
// A file whose length is not a whole number of 102-byte records is damaged:
// its whole records are shown, and the damage tells where the stray bytes
// behind them begin.
ListingReport list_history(const std::string& label, ByteSource& source, DumpStyle style,
                           bool csv_header, ByteSink& out);

// The damage of an OUTBOUND.HIS of `length` bytes, as list_history tells it;
// nullopt for a whole number of records.
std::optional<std::string> history_damage(const std::string& label, std::uint64_t length);

// The columns of history records, the title line and one line per record,
// numbered from `first_number`; `records` holds whole records only.
std::string history_table(const std::string& records, std::size_t first_number);

}  // namespace telvix
