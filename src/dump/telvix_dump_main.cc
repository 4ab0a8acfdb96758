// telvix-dump: shows the FD mailer's statistics files that TELVIX writes, record
// 1 of a LASTCALL file and every OUTBOUND.HIS record, in readable form.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "dump/dump_format.h"

#ifndef TELVIX_VERSION
#error "TELVIX_VERSION must be defined by the build"
#endif

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: telvix-dump [--csv] [--lastcall | --history] FILE...\n"
    "       telvix-dump --help | --version\n"
    "\n"
    "Shows record 1 of a LASTCALL file (names, counters and byte totals, the\n"
    "other bytes in hex) and every record of OUTBOUND.HIS (date, time, names,\n"
    "byte counts) as aligned columns, or as CSV with --csv.\n"
    "\n"
    "  --csv       comma-separated values, one header line per kind of file\n"
    "  --lastcall  read every FILE as a LASTCALL file\n"
    "  --history   read every FILE as an OUTBOUND.HIS file\n"
    "Without --lastcall or --history the name tells: LASTCALL* or OUTBOUND.HIS.\n"
    "\n"
    "Exit status: 0 every file was shown, 1 a file could not be read or is\n"
    "damaged, 2 a usage error.\n";

int usage_error(const std::string& problem) {
  std::cerr << "telvix-dump: " << problem << "\n"
            << "Try 'telvix-dump --help' for more information.\n";
  return kExitUsage;
}

// The whole file, or nullopt with a problem to report.
std::optional<std::string> read_whole(const std::string& path, std::string* problem) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) {
    *problem = "no such file";
    return std::nullopt;
  }
  if (error) {
    *problem = error.message();
    return std::nullopt;
  }
  if (status.type() == fs::file_type::directory) {
    *problem = "is a folder, not a file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *problem = "cannot be opened for reading";
    return std::nullopt;
  }
  std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    *problem = "read error";
    return std::nullopt;
  }
  return contents;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  telvix::DumpStyle style = telvix::DumpStyle::kColumns;
  std::optional<telvix::DumpKind> forced_kind;
  std::vector<std::string> files;
  bool options_done = false;
  for (const std::string& argument : arguments) {
    if (options_done || argument.empty() || argument[0] != '-' || argument == "-") {
      files.push_back(argument);
    } else if (argument == "--") {
      options_done = true;
    } else if (argument == "--help") {
      std::cout << kUsage;
      return kExitDone;
    } else if (argument == "--version") {
      std::cout << "telvix-dump " << TELVIX_VERSION << "\n";
      return kExitDone;
    } else if (argument == "--csv") {
      style = telvix::DumpStyle::kCsv;
    } else if (argument == "--lastcall" || argument == "--history") {
      const telvix::DumpKind kind =
          argument == "--lastcall" ? telvix::DumpKind::kLastCall : telvix::DumpKind::kHistory;
      if (forced_kind && *forced_kind != kind) {
        return usage_error("--lastcall and --history exclude each other");
      }
      forced_kind = kind;
    } else {
      return usage_error("unknown option '" + argument + "'");
    }
  }
  if (files.empty()) return usage_error("no file given");

  // Every file's kind is settled before any file is read.
  std::vector<telvix::DumpKind> kinds;
  for (const std::string& file : files) {
    const std::optional<telvix::DumpKind> kind =
        forced_kind ? forced_kind : telvix::dump_kind_of_name(file);
    if (!kind) {
      return usage_error(file +
                         ": the name is neither LASTCALL* nor OUTBOUND.HIS; give --lastcall or "
                         "--history");
    }
    kinds.push_back(*kind);
  }

  int status = kExitDone;
  bool header_done[2] = {false, false};
  bool shown_any = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string problem;
    const std::optional<std::string> contents = read_whole(files[i], &problem);
    if (!contents) {
      std::cerr << "telvix-dump: " << files[i] << ": " << problem << "\n";
      status = kExitFileError;
      continue;
    }
    const bool last_call = kinds[i] == telvix::DumpKind::kLastCall;
    bool& header = header_done[last_call ? 0 : 1];
    const telvix::DumpListing listing =
        last_call ? telvix::dump_last_call(files[i], *contents, style, !header)
                  : telvix::dump_history(files[i], *contents, style, !header);
    for (const std::string& note : listing.notes)
      std::cerr << "telvix-dump: note: " << note << "\n";
    if (listing.error) {
      std::cerr << "telvix-dump: " << *listing.error << "\n";
      status = kExitFileError;
      continue;
    }
    // In columns, a blank line parts one file's listing from the next.
    if (style == telvix::DumpStyle::kColumns && shown_any) std::cout << "\n";
    std::cout << listing.output;
    header = true;
    shown_any = true;
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "telvix-dump: cannot write to standard output\n";
    return kExitFileError;
  }
  return status;
}
