#include "dump/dump_run.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/shown_text.h"
#include "dump/file_lookup.h"
#include "dump/history_listing.h"
#include "dump/history_summary.h"
#include "dump/last_call_listing.h"
#include "dump/other_file.h"
#include "dump/summary_report.h"
#include "platform/host_byte_stream.h"

namespace telvix {
namespace {

// One line on standard error, escaped whole: the program's own words are
// plain, so only the names and paths in it change.
void tell(ByteSink& err, const std::string& line) {
  err.write("telvix-dump: " + shown(line) + "\n");
}

void tell_note(ByteSink& err, const std::string& note) { tell(err, "note: " + note); }

int output_failure(ByteSink& err) {
  tell(err, "cannot write to standard output");
  return kDumpFileError;
}

// The usage error of a FILE whose kind neither --kind nor its name tells:
// what it is, where that can be told.
int unknown_kind(ByteSink& err, const std::string& file, const std::string& drives_setting) {
  const FileLookup lookup = look_up_file(file, drives_setting);
  const OtherFile other =
      lookup.problem ? OtherFile::kUnknown : other_file_kind(lookup.path, drives_setting);
  if (other == OtherFile::kUnknown) {
    return dump_usage_error(err, file +
                                     ": the name is neither LASTCALL* nor OUTBOUND.HIS; give "
                                     "--kind lastcall or --kind history");
  }
  // The remedy is in the line itself.
  tell(err, file +
                (other == OtherFile::kMailerLog ? " is the mailer's text log" : " is a text file") +
                ", read it with a pager: telvix-dump reads LASTCALL and OUTBOUND.HIS");
  return kDumpUsageError;
}

// A FILE that is a folder or a device: it is refused when it is read,
// whatever its name or --kind tells.
bool refused_kind(const std::string& file) {
  const PathKind kind = host_path_kind(file);
  return kind == PathKind::kFolder || kind == PathKind::kDevice || kind == PathKind::kSocket;
}

// The kind of every FILE, settled before any is read: nullopt for one that
// will be refused. A usage error ends it with its exit status.
std::optional<int> settle_kinds(const DumpOptions& options, const DumpPlace& place,
                                std::vector<std::optional<DumpKind>>* kinds) {
  bool standard_input = false;
  const std::string* first_file = nullptr;  // the first of a kind, for CSV's one kind
  std::optional<DumpKind> first_kind;
  for (const std::string& file : options.files) {
    if (file == "-") {
      if (standard_input) {
        return dump_usage_error(place.err, "- (standard input) can be read only once");
      }
      if (!options.kind) {
        return dump_usage_error(place.err,
                                "-: standard input has no name to tell its kind; give --kind "
                                "lastcall or --kind history");
      }
      standard_input = true;
    }
    const std::optional<DumpKind> kind = options.kind ? options.kind : dump_kind_of_name(file);
    if (!kind && file != "-" && refused_kind(file)) {
      kinds->push_back(std::nullopt);
      continue;
    }
    if (!kind) return unknown_kind(place.err, file, place.drives_setting);
    if (options.action == DumpAction::kSummary && *kind == DumpKind::kLastCall) {
      return dump_usage_error(place.err,
                              "--summary sums OUTBOUND.HIS files: " + file + " is a LASTCALL file");
    }
    // CSV is one table with one header line, so of one kind of file.
    if (options.style == DumpStyle::kCsv && first_kind && *kind != *first_kind) {
      return dump_usage_error(place.err, "--csv makes one table of one kind of file: " +
                                             *first_file + " is " + dump_kind_phrase(*first_kind) +
                                             ", " + file + " " + dump_kind_phrase(*kind));
    }
    if (!first_kind) {
      first_kind = kind;
      first_file = &file;
    }
    kinds->push_back(kind);
  }
  return std::nullopt;
}

const char* problem_of(PathKind kind) {
  switch (kind) {
    case PathKind::kMissing:
      return "no such file";
    case PathKind::kFolder:
      return "is a folder, not a file";
    case PathKind::kDevice:
      return "is a device, not a file";
    case PathKind::kSocket:
      return "is a socket, not a file";
    case PathKind::kRegular:
    case PathKind::kFifo:
    case PathKind::kUnknown:
      break;
  }
  return "cannot be opened for reading";
}

struct OpenedFile {
  std::string label;  // the name read, escaped for showing
  std::unique_ptr<ByteSource> source;
};

// The FILE opened as telvix finds it; nullptr in `source` once its problem
// is told.
OpenedFile open_file(const std::string& file, const DumpPlace& place) {
  if (file == "-") return {file, standard_input_source()};
  const FileLookup lookup = look_up_file(file, place.drives_setting);
  if (lookup.note) tell_note(place.err, *lookup.note);
  if (lookup.problem) {
    tell(place.err, file + ": " + *lookup.problem);
    return {};
  }
  OpenedSource opened = open_host_source(lookup.path);
  if (!opened.source) tell(place.err, file + ": " + problem_of(opened.kind));
  return {shown(lookup.path), std::move(opened.source)};
}

// Tells what a listing or a sum found; false when the file is not whole.
bool told_report(const ListingReport& report, ByteSink& err) {
  for (const std::string& note : report.notes) tell_note(err, note);
  if (report.damage) tell(err, *report.damage);
  if (report.failure) tell(err, *report.failure);
  return !report.damage && !report.failure;
}

}  // namespace

int dump_usage_error(ByteSink& err, const std::string& problem) {
  tell(err, problem);
  err.write("Try 'telvix-dump --help' for more information.\n");
  return kDumpUsageError;
}

int show_text(const DumpPlace& place, const std::string& text) {
  return place.out.write(text) && place.out.flush() ? kDumpDone : output_failure(place.err);
}

int list_files(const DumpOptions& options, const DumpPlace& place) {
  std::vector<std::optional<DumpKind>> kinds;
  if (const std::optional<int> status = settle_kinds(options, place, &kinds)) return *status;
  int status = kDumpDone;
  bool header_done = false;
  bool shown_any = false;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    OpenedFile file = open_file(options.files[i], place);
    if (!file.source) {
      status = kDumpFileError;
      continue;
    }
    // In columns, a blank line parts one file's listing from the next.
    if (options.style == DumpStyle::kColumns && shown_any && !place.out.write("\n")) {
      return output_failure(place.err);
    }
    const ListingReport report =
        kinds[i] == DumpKind::kLastCall
            ? list_last_call(file.label, *file.source, options.style, !header_done, options.detail,
                             place.out)
            : list_history(file.label, *file.source, options.style, !header_done, place.out);
    if (!report.written || !place.out.flush()) return output_failure(place.err);
    if (!told_report(report, place.err)) status = kDumpFileError;
    header_done = header_done || report.shown;
    shown_any = shown_any || report.shown;
  }
  return status;
}

int sum_files(const DumpOptions& options, const ChartGlyphs& glyphs, const DumpPlace& place) {
  std::vector<std::optional<DumpKind>> kinds;
  if (const std::optional<int> status = settle_kinds(options, place, &kinds)) return *status;
  int status = kDumpDone;
  HistorySummary sums(options.filter);
  for (const std::string& name : options.files) {
    OpenedFile file = open_file(name, place);
    if (!file.source) {
      status = kDumpFileError;
      continue;
    }
    if (!told_report(sums.add_file(file.label, *file.source), place.err)) status = kDumpFileError;
  }
  // Where no file could be read there is nothing to sum.
  if (sums.labels().empty()) return status;
  if (const std::optional<std::string> note = unmatched_network_note(sums)) {
    tell_note(place.err, *note);
  }
  const std::string text =
      options.style == DumpStyle::kCsv ? summary_csv(sums) : summary_columns(sums, glyphs);
  if (!place.out.write(text) || !place.out.flush()) return output_failure(place.err);
  return status;
}

}  // namespace telvix
