#include "transferlog/packet_search.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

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

// One packet kind being looked for: its capture, and the name it is found by,
// upper_case(packet id joined with the extension).
struct PacketHunt {
  PacketCapture& capture;
  Text name{};
  bool wanted = false;  // on the line in hand: not found yet, and looked for
  std::int16_t at = 0;  // on the line in hand: where the name stands, 0 if nowhere
};

// For each wanted hunt, find_text(upper_case(remainder), name), without
// making the upper-cased copy of the remainder. Both names are the packet id
// followed by "." and a three-letter extension, so every occurrence of either
// has that "." at the same offset and begins with the packet id's first
// character (in either case): the places where those two stand, taken in
// order, lead to the occurrences of both names in order, in one pass.
void find_names(std::string_view remainder, const Text& packet_name_stem, PacketHunt& received,
                PacketHunt& sent) {
  const std::size_t dot = packet_name_stem.size();
  const std::size_t name_length = dot + 4;
  PacketHunt* const hunts[] = {&received, &sent};
  std::size_t still_wanted = 0;
  for (PacketHunt* hunt : hunts) {
    hunt->at = 0;
    if (hunt->wanted) ++still_wanted;
  }
  if (still_wanted == 0 || remainder.size() < name_length) return;
  // Without a packet id the names begin with their dot.
  const char first = dot > 0 ? packet_name_stem[0] : '.';
  const char first_too =
      first >= 'A' && first <= 'Z' ? static_cast<char>(first - 'A' + 'a') : first;
  const char* const begin = remainder.data();
  // One past the last place where a name can begin.
  const char* const end = begin + (remainder.size() - name_length + 1);
  for (const char* at = find_byte_pair_near(begin, end, first, first_too, dot, '.');
       at != end && still_wanted > 0;
       at = find_byte_pair_near(at + 1, end, first, first_too, dot, '.')) {
    const std::string_view candidate(at, name_length);
    if (!same_folded(candidate, packet_name_stem)) continue;
    for (PacketHunt* hunt : hunts) {
      if (hunt->wanted && hunt->at == 0 &&
          same_folded(candidate.substr(dot), std::string_view(hunt->name).substr(dot))) {
        hunt->at = static_cast<std::int16_t>(at - begin + 1);
        --still_wanted;
      }
    }
  }
}

bool satisfied(RecordedPackets recorded, const PacketCaptures& captures) {
  return (!recorded.received || captures.received.position != 0) &&
         (!recorded.sent || captures.sent.position != 0);
}

}  // namespace

Text received_packet_name(const Text& packet_id) { return upper_case(join(packet_id, ".QWK")); }

Text sent_packet_name(const Text& packet_id) { return upper_case(join(packet_id, ".REP")); }

std::optional<PacketCaptures> search_packets(const TransferLog& log, RecordedPackets recorded,
                                             const Text& packet_id) {
  PacketCaptures captures;
  PacketHunt received{captures.received};
  PacketHunt sent{captures.sent};
  Text stem;  // upper_case(packet_id), the part the two names share
  bool names_made = false;

  // Newest line first.
  TransferFieldViews fields;
  for (std::size_t number = log.lines.size(); number >= 1; --number) {
    // Not a Z line: nothing changes, nothing is tested.
    if (!dissect_line_in_place(log.lines[number - 1], fields)) continue;

    // The names are made on the first Z line, where they are first needed, so
    // that a packet id too long to join fails there and only there.
    if (!names_made) {
      received.name = received_packet_name(packet_id);
      sent.name = sent_packet_name(packet_id);
      stem = upper_case(packet_id);
      names_made = true;
    }

    // A capture that has not found its packet takes each Z line's figures,
    // whether or not the name stands on that line. Only the figures of the
    // line where it finds its packet, or of the line the search stops on,
    // can last, so they are copied there and only there.
    received.wanted = captures.received.position == 0;
    sent.wanted = captures.sent.position == 0;
    find_names(fields.remainder, stem, received, sent);
    for (PacketHunt* hunt : {&received, &sent}) {
      if (!hunt->wanted || hunt->at == 0) continue;
      hunt->capture.position = hunt->at;
      hunt->capture.bytes = fields.bytes();
      hunt->capture.cps = fields.cps();
    }

    if (satisfied(recorded, captures)) {
      for (PacketCapture* capture : {&captures.received, &captures.sent}) {
        if (capture->position != 0) continue;
        capture->bytes = fields.bytes();
        capture->cps = fields.cps();
      }
      return captures;
    }
  }
  return std::nullopt;
}

}  // namespace telvix
