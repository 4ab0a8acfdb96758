#include "transferlog/packet_search.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/byte_scan.h"
#include "transferlog/dissect_line.h"

namespace telvix {
namespace {

// Whether upper_case of the first name.size() characters of text equals name,
// which is upper-cased already.
bool same_folded(std::string_view text, std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (upper_case_letter(text[i]) != name[i]) return false;
  }
  return true;
}

// The two names looked for, upper_case(packet id joined with ".QWK") and with
// ".REP": both are the packet id followed by "." and a three-letter
// extension, so every occurrence of either has that "." at the same offset
// and begins with the packet id's first character (in either case).
class PacketNames {
 public:
  explicit PacketNames(const Text& packet_id)
      : received_(received_packet_name(packet_id)),
        sent_(sent_packet_name(packet_id)),
        stem_(upper_case(packet_id)),
        // Without a packet id the names begin with their dot.
        first_(stem_.empty() ? '.' : stem_[0]),
        first_too_(first_ >= 'A' && first_ <= 'Z' ? static_cast<char>(first_ - 'A' + 'a')
                                                  : first_) {}

  // The length of each name.
  std::size_t name_length() const { return stem_.size() + 4; }

  // Which name begins at `at`, whose name_length() bytes must be there:
  // kReceived, kSent, or 0 for neither.
  static constexpr int kReceived = 1;
  static constexpr int kSent = 2;
  int name_at(const char* at) const {
    if (at[0] != first_ && at[0] != first_too_) return 0;
    const std::size_t dot = stem_.size();
    const std::string_view candidate(at, name_length());
    if (!same_folded(candidate, stem_)) return 0;
    const std::string_view extension = candidate.substr(dot);
    if (same_folded(extension, std::string_view(received_).substr(dot))) return kReceived;
    if (same_folded(extension, std::string_view(sent_).substr(dot))) return kSent;
    return 0;
  }

  // Calls `visit` with each place in [from, to), in order, where the names'
  // first character stands (in either case) with a dot at the names' dot
  // offset after it, until it returns true. Only the stretches whose blocks
  // the loading marked as holding a dot are read, so that bytes without dots
  // go by unread. The bytes up to that offset past `to` must be there.
  template <typename Visit>
  void visit_places(const char* from, const char* to, const BlockMarks& dots, Visit&& visit) const {
    const std::size_t dot = stem_.size();
    const char* const dots_end = to + dot;
    const char* stretch_end = dots_end;
    for (const char* stretch = dots.marked_stretch(from + dot, dots_end, &stretch_end);
         stretch != dots_end; stretch = dots.marked_stretch(stretch_end, dots_end, &stretch_end)) {
      const char* const end = stretch_end - dot;
      for (const char* at =
               find_byte_pair_near(stretch - dot, end, first_, first_too_, dot, kPacketNameDot);
           at != end;
           at = find_byte_pair_near(at + 1, end, first_, first_too_, dot, kPacketNameDot)) {
        if (visit(at)) return;
      }
    }
  }

  // For each name asked for, sets its position to what
  // find_text(upper_case(remainder), name) gives (it stays 0 when the name is
  // not there), without making an upper-cased copy of the remainder. Both
  // names have their dot at the same offset from their start, so one pass
  // from left to right finds both: it tries only the places where a dot
  // stands at that offset and the first character of the names before it.
  // Among the first bytes of the remainder, the dots noted while the line was
  // cut give those places; further on, the stretches the loading marked.
  void find(const TransferFieldViews& fields, const BlockMarks& dots, std::int16_t* received_at,
            std::int16_t* sent_at) const {
    bool want_received = true;
    bool want_sent = true;
    const std::string_view remainder = fields.remainder;
    const std::size_t dot = stem_.size();
    if (remainder.size() < name_length()) return;
    const char* const begin = remainder.data();
    const std::size_t starts = remainder.size() - name_length() + 1;
    // Records each name asked for that begins at `start`. True once no name
    // asked for is left.
    const auto try_at = [&](std::size_t start) {
      const int name = name_at(begin + start);
      const auto position = static_cast<std::int16_t>(start + 1);
      if (want_received && name == kReceived) {
        *received_at = position;
        want_received = false;
      }
      if (want_sent && name == kSent) {
        *sent_at = position;
        want_sent = false;
      }
      return !want_received && !want_sent;
    };
    // First the places whose dot was noted while the line was cut.
    std::size_t start = 0;
    if (dot < fields.remainder_dots_span) {
      for (std::uint64_t found = fields.remainder_dots >> dot; found != 0; found &= found - 1) {
        const auto at = static_cast<std::size_t>(std::countr_zero(found));
        if (at >= starts) return;
        if (try_at(at)) return;
      }
      start = fields.remainder_dots_span - dot;
      if (start >= starts) return;
    }
    // Then the places further on.
    visit_places(begin + start, begin + starts, dots,
                 [&](const char* at) { return try_at(static_cast<std::size_t>(at - begin)); });
  }

 private:
  Text received_;
  Text sent_;
  Text stem_;  // upper_case(packet id), the part the two names share
  char first_;
  char first_too_;
};

bool satisfied(RecordedPackets recorded, const PacketCaptures& captures) {
  return (!recorded.received || captures.received.position != 0) &&
         (!recorded.sent || captures.sent.position != 0);
}

// Copies the figures of the line being examined into a capture.
void take_figures(PacketCapture& capture, const TransferFieldViews& fields) {
  capture.bytes = fields.bytes();
  capture.cps = fields.cps();
}

using NamingLine = SearchFacts::NamingLine;

void add_line(SearchFacts& facts, NamingLine line) {
  if (facts.lines.size() < SearchFacts::kKeptLines) {
    facts.lines.push_back(line);
  } else {
    ++facts.more;
  }
}

// One more older Z line that names a recorded packet; they come newest first.
void add_repeat(SearchFacts::Repeats& repeats, std::size_t number) {
  ++repeats.count;
  if (repeats.lines.size() < SearchFacts::kKeptLines) repeats.lines.push_back(number);
}

bool is_path_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The file that `remainder` names where a packet's name was found at
// `position` (from 1), when the name stands there as the end of a longer
// one: the word from the path separator or blank before it. Empty when the
// name stands after one of them, or at the remainder's start.
std::string longer_file(std::string_view remainder, std::int16_t position) {
  const auto at = static_cast<std::size_t>(position - 1);
  if (at == 0 || is_path_separator(remainder[at - 1]) || remainder[at - 1] == ' ') return {};
  std::size_t start = at;
  while (start > 0 && !is_path_separator(remainder[start - 1]) && remainder[start - 1] != ' ') {
    --start;
  }
  const std::size_t end = remainder.find(' ', at);
  return std::string(remainder.substr(start, end == std::string_view::npos ? end : end - start));
}

// Whether upper_case(text) holds `name`, a packet name (upper-cased already,
// its dot four characters from its end): the dots of the text lead there.
bool line_names(std::string_view text, std::string_view name) {
  const std::size_t dot = name.size() - 4;
  for (std::size_t at = text.find('.', dot); at != std::string_view::npos;
       at = text.find('.', at + 1)) {
    if (text.size() - (at - dot) < name.size()) return false;
    if (same_folded(text.substr(at - dot), name)) return true;
  }
  return false;
}

bool is_z_line(std::string_view line) { return line[0] == 'Z' || line[0] == 'z'; }

// A line the cuts cannot take apart fails the search there: the failure
// carries the log and the line's number.
[[noreturn]] void raise_cut_failure(const TransferLog& log, std::size_t number,
                                    std::int16_t failure) {
  RunError raised(failure);
  raised.file = log.file;
  raised.line = number;
  if (failure != error::kIllegalFunctionCall) raised.value.field = ValueField::kByteCount;
  raise_error(std::move(raised));
}

// After a success that stopped on line `stop`: the Z lines older than it that
// name a recorded packet (SearchFacts::Repeats), looked over without being
// examined. The bytes of those lines are read once more, where the loading
// marked a dot, in one pass for both names; only a line that holds a name is
// cut, by the cuts' form that raises nothing.
void look_over_older_lines(const TransferLog& log, std::size_t stop, RecordedPackets recorded,
                           const PacketNames& names, SearchFacts& facts) {
  if (stop <= 1) return;
  const std::vector<std::string_view>& lines = log.lines;
  const std::size_t name_length = names.name_length();
  const char* const begin = lines.front().data();
  const std::string_view newest = lines[stop - 2];
  const char* const end = newest.data() + newest.size();
  if (static_cast<std::size_t>(end - begin) < name_length) return;
  const auto older_begin = lines.begin();
  const auto older_end = lines.begin() + static_cast<std::ptrdiff_t>(stop - 1);

  // The lines found for each name, oldest first.
  std::vector<std::size_t> found[2];
  const bool wanted[2] = {recorded.received, recorded.sent};
  auto line = older_begin;  // the line the last place stood in
  // The line cut last, and where its remainder begins: nullptr when the cuts
  // cannot take it apart, so that it names a packet anywhere.
  auto cut = older_end;
  const char* remainder = nullptr;
  TransferFieldViews fields;
  names.visit_places(begin, end - name_length + 1, log.dots, [&](const char* at) {
    const int name = names.name_at(at);
    if (name == 0 || !wanted[name - 1]) return false;
    // The line that holds the place is the last one beginning at or before
    // it; the lines' bytes stand in the order of the lines.
    line = std::upper_bound(
               line, older_end, at,
               [](const char* place, std::string_view text) { return place < text.data(); }) -
           1;
    // A name that runs past the line's end stands across a line end, or in
    // bytes that the dropping of the line's NULs left behind it.
    if (at + name_length > line->data() + line->size() || !is_z_line(*line)) return false;
    const auto number = static_cast<std::size_t>(line - older_begin) + 1;
    std::vector<std::size_t>& lines_found = found[name - 1];
    if (!lines_found.empty() && lines_found.back() == number) return false;
    if (cut != line) {
      cut = line;
      remainder = cut_z_line_failure(*line, fields) == 0 ? fields.remainder.data() : nullptr;
    }
    if (remainder != nullptr && at < remainder) return false;
    lines_found.push_back(number);
    return false;
  });
  SearchFacts::Repeats* const repeats[2] = {&facts.received_again, &facts.sent_again};
  for (int k = 0; k < 2; ++k) {
    for (auto number = found[k].rbegin(); number != found[k].rend(); ++number) {
      add_repeat(*repeats[k], *number);
    }
  }
}

// After a success: the lines of another code letter, among those examined
// (`others`, newest first), newer than a recorded packet's line, that name
// that packet.
void find_other_codes(const TransferLog& log, const std::vector<std::size_t>& others,
                      RecordedPackets recorded, const Text& packet_id, SearchFacts& facts) {
  const std::string received_name = packet_name(packet_id, true);
  const std::string sent_name = packet_name(packet_id, false);
  const std::size_t received_from = recorded.received ? facts.received_line : log.lines.size();
  const std::size_t sent_from = recorded.sent ? facts.sent_line : log.lines.size();
  for (const std::size_t number : others) {
    if (number <= std::min(received_from, sent_from)) break;
    const std::string_view line = log.lines[number - 1];
    if (number > received_from && line_names(line, received_name)) {
      add_line(facts, {NamingLine::Kind::kOtherCode, number, true, line[0]});
    }
    if (number > sent_from && line_names(line, sent_name)) {
      add_line(facts, {NamingLine::Kind::kOtherCode, number, false, line[0]});
    }
  }
}

// After a failure, every line having been examined: the lines that name a
// packet the call needs and did not find, on a Z line (where the cuts lost
// it) or with another code letter.
void find_lost_names(const TransferLog& log, RecordedPackets recorded, const Text& packet_id,
                     SearchFacts& facts) {
  const std::string received_name = packet_name(packet_id, true);
  const std::string sent_name = packet_name(packet_id, false);
  const bool want_received = recorded.received && facts.received_line == 0;
  const bool want_sent = recorded.sent && facts.sent_line == 0;
  for (std::size_t number = log.lines.size(); number >= 1; --number) {
    const std::string_view line = log.lines[number - 1];
    const NamingLine::Kind kind =
        is_z_line(line) ? NamingLine::Kind::kLostByCuts : NamingLine::Kind::kOtherCode;
    if (want_received && line_names(line, received_name)) {
      add_line(facts, {kind, number, true, line[0]});
    }
    if (want_sent && line_names(line, sent_name)) add_line(facts, {kind, number, false, line[0]});
  }
}

}  // namespace

Text received_packet_name(const Text& packet_id) { return upper_case(join(packet_id, ".QWK")); }

Text sent_packet_name(const Text& packet_id) { return upper_case(join(packet_id, ".REP")); }

std::string packet_name(const Text& packet_id, bool received) {
  return upper_case(packet_id) + (received ? ".QWK" : ".REP");
}

std::optional<PacketCaptures> search_packets(const TransferLog& log, RecordedPackets recorded,
                                             const Text& packet_id, SearchFacts* facts) {
  PacketCaptures captures;
  std::optional<PacketNames> names;
  SearchFacts seen;
  // The lines of another code letter examined, newest first, when facts are
  // asked for: few, in a transfer log.
  std::vector<std::size_t> others;

  // Newest line first.
  TransferFieldViews fields;
  for (std::size_t number = log.lines.size(); number >= 1; --number) {
    bool z_line = false;
    const std::int16_t failure = dissect_line_failure(log.lines[number - 1], fields, &z_line);
    if (failure != 0) raise_cut_failure(log, number, failure);
    // Not a Z line: nothing changes, nothing is tested.
    if (!z_line) {
      if (facts != nullptr) others.push_back(number);
      continue;
    }

    // The names are made on the first Z line, where they are first needed, so
    // that a packet id too long to join fails there and only there.
    if (!names) names.emplace(packet_id);

    // A capture that has not found its packet takes each Z line's figures,
    // whether or not the name stands on that line. Only the figures of the
    // line where it finds its packet, or of the line the search stops on,
    // can last, so they are copied there and only there; and only a line
    // where a packet is found can meet the Direction. Both names are looked
    // for on every line (they share their candidates), so that a packet found
    // already and named again on an older line is seen.
    std::int16_t received_at = 0;
    std::int16_t sent_at = 0;
    names->find(fields, log.dots, &received_at, &sent_at);
    if (received_at == 0 && sent_at == 0) continue;
    if (received_at != 0) {
      if (captures.received.position == 0) {
        captures.received.position = received_at;
        take_figures(captures.received, fields);
        seen.received_line = number;
        if (facts != nullptr && recorded.received) {
          seen.received_longer_file = longer_file(fields.remainder, received_at);
        }
      } else if (facts != nullptr && recorded.received) {
        add_repeat(seen.received_again, number);
      }
    }
    if (sent_at != 0) {
      if (captures.sent.position == 0) {
        captures.sent.position = sent_at;
        take_figures(captures.sent, fields);
        seen.sent_line = number;
        if (facts != nullptr && recorded.sent) {
          seen.sent_longer_file = longer_file(fields.remainder, sent_at);
        }
      } else if (facts != nullptr && recorded.sent) {
        add_repeat(seen.sent_again, number);
      }
    }
    if (satisfied(recorded, captures)) {
      for (PacketCapture* capture : {&captures.received, &captures.sent}) {
        if (capture->position == 0) take_figures(*capture, fields);
      }
      if (facts != nullptr) {
        find_other_codes(log, others, recorded, packet_id, seen);
        look_over_older_lines(log, number, recorded, *names, seen);
        *facts = std::move(seen);
      }
      return captures;
    }
  }
  if (facts != nullptr) {
    find_lost_names(log, recorded, packet_id, seen);
    *facts = std::move(seen);
  }
  return std::nullopt;
}

}  // namespace telvix
