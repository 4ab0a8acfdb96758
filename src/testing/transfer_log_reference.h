// For tests and fuzzing only: a text file's lines and the loading of a
// transfer log written out step by step, one character at a time, as the line
// rules and a loading in two passes (one counting the lines, one taking them)
// give them. read_line, take_line and the loader work on whole runs of bytes
// for speed; they must agree with this, line for line and failure for
// failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "common/text.h"
#include "transferlog/transfer_log.h"

namespace telvix {

struct ReferenceReading {
  std::vector<Text> lines;
  std::int16_t failure = -1;  // the RunError that ended the reading
};

// read_line until it fails: the data ends at its first 1Ah; a CR ends a line,
// with the LF right after it, except directly after an LF, where it is an
// ordinary character; an LF goes into the line; NULs are dropped; a line
// longer than 32,766 characters fails with RunError 5, and reading past the
// last line with RunError 62.
inline ReferenceReading reference_lines(const std::string& file) {
  constexpr std::size_t kLongestLine = 32766;
  const std::string data = file.substr(0, file.find('\x1A'));
  ReferenceReading reading;
  std::size_t i = 0;
  while (i < data.size()) {
    Text line;
    bool after_line_feed = false;
    while (i < data.size()) {
      const char c = data[i++];
      if (c == '\r' && !after_line_feed) {
        if (i < data.size() && data[i] == '\n') ++i;
        break;
      }
      after_line_feed = c == '\n';
      if (c == '\0') continue;
      if (line.size() == kLongestLine) {
        reading.failure = error::kIllegalFunctionCall;
        return reading;
      }
      line += c;
    }
    reading.lines.push_back(line);
  }
  reading.failure = error::kInputPastEnd;
  return reading;
}

struct ReferenceLoad {
  std::vector<Text> lines;
  std::int16_t error = -1;  // the RunError that loading raised, -1 when none
};

// The log loaded in two passes. The counting pass reads lines until the end
// is reached after one, so that a log without data fails at its first read
// and a line too long fails wherever it stands; a count above 16,383 fails
// with RunError 9; the reading pass then takes each line's room in a text
// store with `store_room` bytes free, RunError 14 once it is exhausted.
inline ReferenceLoad reference_load(const std::string& file, std::size_t store_room) {
  const ReferenceReading counted = reference_lines(file);
  ReferenceLoad load;
  if (counted.failure != error::kInputPastEnd) {
    load.error = counted.failure;
  } else if (counted.lines.empty()) {
    load.error = error::kInputPastEnd;
  } else if (counted.lines.size() > static_cast<std::size_t>(kMaxTransferLogLines)) {
    load.error = error::kSubscriptOutOfRange;
  } else {
    std::size_t used = 0;
    for (const Text& line : counted.lines) {
      if (line.size() > store_room - used) {
        load.error = error::kOutOfStringSpace;
        return load;
      }
      used += line.size();
    }
    load.lines = counted.lines;
  }
  return load;
}

}  // namespace telvix
