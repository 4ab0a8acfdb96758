#include "transferlog/packet_search.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/file_channel.h"
#include "common/run_error.h"
#include "common/text.h"
#include "common/text_store.h"
#include "testing/fake_file_system.h"
#include "testing/packet_search_reference.h"
#include "testing/test_support.h"
#include "testing/transfer_lines.h"
#include "testing/transfer_log_reference.h"

namespace telvix {
namespace {

using worked_example::kOlderQwk;
using worked_example::kOtherReceived;
using worked_example::kQwk;
using worked_example::kRep;

// What a search came to, in one comparable text.
struct Outcome {
  std::int16_t error = -1;  // the RunError number, -1 when none was raised
  std::optional<PacketCaptures> captures;
};

std::string describe(const PacketCapture& c) {
  return "{" + std::to_string(c.position) + " " + quoted(c.bytes) + " " + quoted(c.cps) + "}";
}
std::string describe(const Outcome& o) {
  if (o.error >= 0) return "RunError " + std::to_string(o.error);
  if (!o.captures) return "no stats";
  return "received " + describe(o.captures->received) + " sent " + describe(o.captures->sent);
}

Outcome found(PacketCapture received, PacketCapture sent) {
  return Outcome{-1, PacketCaptures{std::move(received), std::move(sent)}};
}
Outcome no_stats() { return Outcome{}; }
Outcome fails(std::int16_t error) { return Outcome{error, std::nullopt}; }

class PacketSearchTest : public ::testing::Test {
 protected:
  static Outcome search(const TransferLog& log, Direction direction, const Text& packet_id) {
    Outcome outcome;
    outcome.error = error_of([&] { outcome.captures = search_packets(log, direction, packet_id); });
    return outcome;
  }
  static Outcome search(const std::vector<Text>& lines, Direction direction,
                        const Text& packet_id) {
    return search(TransferLog{lines}, direction, packet_id);
  }
  static Outcome search_by_steps(const std::vector<Text>& lines, Direction direction,
                                 const Text& packet_id) {
    Outcome outcome;
    outcome.error =
        error_of([&] { outcome.captures = reference_search(lines, direction, packet_id); });
    return outcome;
  }
};

TEST_F(PacketSearchTest, NewestLinesFillTheCapturesUntilTheDirectionIsMet) {
  // The worked example under an empty oldest line, which any examination of
  // line 1 would fail on. Every file stands in C:\PKT, so that a packet's
  // name begins at position 6 of the remainder.
  const std::vector<Text> example = {"", kOlderQwk, kRep, kOtherReceived, kQwk};
  const PacketCapture qwk{6, "46080", "1750 cps"};
  const PacketCapture rep{6, "2811", "1405 cps"};

  struct Case {
    const char* what;
    std::vector<Text> log;
    Direction direction;
    Text packet_id;
    Outcome expected;
  };
  const Case cases[] = {
      {"worked example, B", example, Direction::kBoth, "HUB42", found(qwk, rep)},
      {"worked example, D: sent capture left with the QWK line's figures", example,
       Direction::kDown, "HUB42", found(qwk, {0, "46080", "1750 cps"})},
      {"worked example, U", example, Direction::kUp, "HUB42", found(qwk, rep)},
      {"D after a newer REP line: sent capture keeps it",
       {kQwk, kRep},
       Direction::kDown,
       "HUB42",
       found(qwk, rep)},
      {"U: received capture left with the last Z line examined",
       {kRep, transfer_line({'Z', "C:\\PKT\\OTHER.ZIP", "777", "77", "1"})},
       Direction::kUp,
       "HUB42",
       found({0, "2811", "1405 cps"}, rep)},
      {"B, only the received packet in the log",
       {kOlderQwk, kOtherReceived, kQwk},
       Direction::kBoth,
       "HUB42",
       no_stats()},
      {"U, only the received packet in the log", {kQwk}, Direction::kUp, "HUB42", no_stats()},
      {"one Z line naming both packets",
       {"", "Z  500 19200 bps 900 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK HUB42.REP"},
       Direction::kBoth,
       "HUB42",
       found({6, "500", "900 cps"}, {16, "500", "900 cps"})},
      {"lower-case names in the log",
       {transfer_line({'z', "C:\\PKT\\hub42.qwk", "100", "10", "1"})},
       Direction::kDown,
       "HUB42",
       found({6, "100", "10 cps"}, {0, "100", "10 cps"})},
      {"lower-case packet id",
       {kQwk},
       Direction::kDown,
       "hub42",
       found(qwk, {0, "46080", "1750 cps"})},
      {"part of a longer name",
       {kQwk},
       Direction::kDown,
       "B42",
       found({8, "46080", "1750 cps"}, {0, "46080", "1750 cps"})},
      {"empty packet id",
       {transfer_line({'Z', "C:\\PKT\\ANY.QWK", "100", "10", "1"})},
       Direction::kDown,
       "",
       found({9, "100", "10 cps"}, {0, "100", "10 cps"})},
      {"name only in the throughput text",
       {"Z  100 2400 bps HUB42.QWK 200 cps   0 errors     0  1024 C:\\PKT\\OTHER.QWK 1"},
       Direction::kDown,
       "HUB42",
       no_stats()},
      {"other code letters never count",
       {kQwk, transfer_line({'R', "C:\\PKT\\HUB42.QWK", "5", "5", "1"}),
        transfer_line({'S', "C:\\PKT\\HUB42.REP", "6", "6", "1"}),
        transfer_line({'E', "C:\\PKT\\HUB42.QWK", "7", "7", "1"})},
       Direction::kDown,
       "HUB42",
       found(qwk, {0, "46080", "1750 cps"})},
      {"only other code letters name the packets",
       {transfer_line({'R', "C:\\PKT\\HUB42.QWK", "5", "5", "1"}),
        transfer_line({'S', "C:\\PKT\\HUB42.REP", "6", "6", "1"})},
       Direction::kBoth,
       "HUB42",
       no_stats()},
      {"empty log", {}, Direction::kDown, "HUB42", no_stats()},
      {"newest line empty",
       {kQwk, ""},
       Direction::kDown,
       "HUB42",
       fails(error::kIllegalFunctionCall)},
      {"newest Z line cut short",
       {kQwk, "Z  46080 19200 bps 1750 cps   0 errors     0  1024"},
       Direction::kDown,
       "HUB42",
       fails(error::kIllegalFunctionCall)},
      {"malformed line newer than the sent packet",
       {kRep, "x", kQwk},
       Direction::kBoth,
       "HUB42",
       fails(error::kIllegalFunctionCall)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What the run shows after each outcome: RunSequenceTest.SearchOutcomesOnTheScreen.
    EXPECT_EQ(describe(search(c.log, c.direction, c.packet_id)), describe(c.expected));
  }
}

TEST_F(PacketSearchTest, PacketIdTooLongToJoinFailsOnlyWhenANameIsLookedFor) {
  const Text long_id(kMaxTextLength - 3, 'P');  // with ".QWK", one character too long
  EXPECT_EQ(describe(search({transfer_line({'R', "C:\\PKT\\X", "1", "1", "1"})}, Direction::kDown,
                            long_id)),
            describe(no_stats()));
  EXPECT_EQ(describe(search({kQwk}, Direction::kDown, long_id)),
            describe(fails(error::kIllegalFunctionCall)));
}

// A line that the cuts cannot take apart fails the search where it reaches
// it, with the line's number: older lines than those that met the
// Direction are not looked at.
TEST_F(PacketSearchTest, ALineTheCutsCannotTakeApartFailsWithItsNumber) {
  struct Case {
    const char* label;
    std::vector<Text> lines;
    Direction direction;
    std::int16_t error;  // 0: the search ends without one
    std::uint64_t line;
    ValueField field = ValueField::kNone;
  };
  const Case cases[] = {
      {"a line of one character", {kQwk, "x"}, Direction::kDown, error::kIllegalFunctionCall, 2},
      {"an empty line under the packet", {"", kQwk}, Direction::kDown, 0, 0},
      {"an empty line, searched to the end",
       {"", kQwk},
       Direction::kBoth,
       error::kIllegalFunctionCall,
       1},
      {"a Z line that ends before its fields",
       {"Z 12", kOtherReceived, kQwk},
       Direction::kBoth,
       error::kIllegalFunctionCall,
       1},
      {"a byte count past the reals",
       {kQwk, transfer_line({'Z', "C:\\PKT\\X.ZIP", "1D999", "1", "1"})},
       Direction::kDown,
       error::kOverflow,
       2,
       ValueField::kByteCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TransferLog log(c.lines);
    DosName name;
    name.text = "C:\\DSZ.LOG";
    log.file = name;
    const std::optional<RunError> failure =
        failure_raised([&] { search_packets(log, c.direction, "HUB42"); });
    EXPECT_EQ(failure ? failure->number : 0, c.error);
    if (!failure) continue;
    EXPECT_EQ(failure->line, c.line);
    EXPECT_EQ(failure->file ? failure->file->text : "", "C:\\DSZ.LOG");
    EXPECT_EQ(failure->value.field, c.field);
  }
}

// Where a name stands is find_text of the upper-cased remainder and the
// upper-cased packet id joined with the extension.
TEST_F(PacketSearchTest, PositionsAreThoseInTheUpperCasedRemainder) {
  const Text remainders[] = {
      "\\PKT\\HUB42.QWK 1",
      "hub42.qwk",
      "HuB42.QwK x",
      "xHUB42.QWKHUB42.REP",
      "HUB42..QWK",
      "HUB42.QW",
      "HUB42.QWK",
      ".QWK",
      "..QWK.REP",
      "A.B.QWK A.B.REP",
      "A.A.B.QWK",
      "HUBHUB42.QWK",
      "HUB42.qwkHUB42.rep",
      "",
      " ",
      "\xe4HUB42.QWK",
      "hub42.rep hub42.qwk",
      "HUB42 .QWK",
      "HUB42\t.QWK",
      "{UB42.QWK `UB42.QWK",
      ".......HUB42.QWK",
      "HUB42.QWK.REP.QWK",
      "HUB42.QWK.QWK",
      "\x84.qwk \x8E.QWK",
      "42.QWK42.REP",
      "B42.QWX B42.QWK",
      "HUB42.QWKA.B.REP",
      "h.qwkh.rep",
      "zaZA.qwk `{@[.REP",
      // Remainders long enough to be searched a vector at a time.
      std::string(40, 'x') + "HUB42.QWK " + std::string(40, '.') + "hub42.rep",
      std::string(70, 'h') + ".QWK" + std::string(31, 'H') + "HUB42.REP",
      "HUB42.QW" + std::string(33, '.') + "A.B.QWK",
  };
  const Text packet_ids[] = {"HUB42",    "hub42",     "",   "B42",  "A.B", "A",    ".",
                             "HUBHUB42", "HUB42.QWK", "42", "\x84", "h",   "ZAza", "`{@["};
  for (const Text& remainder : remainders) {
    for (const Text& packet_id : packet_ids) {
      SCOPED_TRACE("remainder " + quoted(remainder) + ", packet id " + quoted(packet_id));
      const Text line = "Z  1 2 bps 3 cps   0 errors     0  1 C:" + remainder;
      const std::int16_t received_at =
          find_text(upper_case(remainder), upper_case(join(packet_id, ".QWK")));
      const std::int16_t sent_at =
          find_text(upper_case(remainder), upper_case(join(packet_id, ".REP")));
      const Outcome down = search({line}, Direction::kDown, packet_id);
      const Outcome up = search({line}, Direction::kUp, packet_id);
      with_each_vector_width([&] {
        EXPECT_EQ(describe(search({line}, Direction::kDown, packet_id)), describe(down));
        EXPECT_EQ(describe(search({line}, Direction::kUp, packet_id)), describe(up));
      });
      EXPECT_EQ(describe(down), describe(received_at == 0 ? no_stats()
                                                          : found({received_at, "1", "3 cps"},
                                                                  {sent_at, "1", "3 cps"})));
      EXPECT_EQ(describe(up), describe(sent_at == 0 ? no_stats()
                                                    : found({received_at, "1", "3 cps"},
                                                            {sent_at, "1", "3 cps"})));
    }
  }
}

// The lines a search hands up as older Z lines that name a recorded packet
// again, newest first, for each packet: the count and the lines kept.
std::string describe_repeats(const SearchFacts::Repeats& received,
                             const SearchFacts::Repeats& sent) {
  const auto one = [](const SearchFacts::Repeats& repeats) {
    std::string text = std::to_string(repeats.count) + " [";
    for (std::size_t line : repeats.lines) text += " " + std::to_string(line);
    return text + " ]";
  };
  return "received " + one(received) + ", sent " + one(sent);
}
std::string describe_repeats(const SearchFacts& facts) {
  return describe_repeats(facts.received_again, facts.sent_again);
}
// The reference's lines, as the search keeps them.
std::string describe_repeats(const ReferenceRepeats& reference) {
  const auto kept = [](const std::vector<std::size_t>& lines) {
    SearchFacts::Repeats repeats;
    repeats.count = lines.size();
    for (std::size_t i = 0; i < lines.size() && i < SearchFacts::kKeptLines; ++i) {
      repeats.lines.push_back(lines[i]);
    }
    return repeats;
  };
  return describe_repeats(kept(reference.received), kept(reference.sent));
}

// The log's bytes loaded as a call loads them, searched with the facts asked
// for; the repeats it hands up, or the RunError it raised.
std::string repeats_of_loaded(const std::string& bytes, bool mapped, Direction direction,
                              const Text& packet_id) {
  FakeFileSystem files;
  files.set_maps_files(mapped);
  files.add_file("C:\\DSZ.LOG", bytes);
  FileChannel channel(files);
  TextStore store;
  const TransferLog log = load_transfer_log(channel, store, "C:\\DSZ.LOG");
  SearchFacts facts;
  std::optional<PacketCaptures> captures;
  const std::int16_t error =
      error_of([&] { captures = search_packets(log, direction, packet_id, &facts); });
  if (error >= 0) return "RunError " + std::to_string(error);
  if (!captures) return "no stats";
  return describe_repeats(facts);
}

std::string repeats_by_steps(const std::string& bytes, Direction direction, const Text& packet_id) {
  const std::vector<Text> lines = reference_load(bytes, TextStore::kDefaultCapacity).lines;
  Outcome outcome;
  outcome.error =
      error_of([&] { outcome.captures = reference_search(lines, direction, packet_id); });
  if (outcome.error >= 0) return "RunError " + std::to_string(outcome.error);
  if (!outcome.captures) return "no stats";
  return describe_repeats(reference_repeats(lines, direction, packet_id));
}

// After a success, the Z lines older than a recorded packet's line that name
// it: those the search examined, and those older than where it stopped,
// looked over without being examined, so that none of them fails the call.
TEST_F(PacketSearchTest, OlderZLinesThatNameARecordedPacketAreToldAsTheStepsFindThem) {
  const std::string qwk = log_line({'Z', "C:\\PKT\\HUB42.QWK"});
  const std::string rep = log_line({'z', "C:\\PKT\\HUB42.REP"});
  const std::string other = log_line({'Z', "C:\\DL\\NODELIST.ZIP"});
  struct Case {
    const char* what;
    std::string log;
    Direction direction;
    const char* repeats;  // as describe_repeats gives them
  };
  const Case cases[] = {
      {"a plain call", other + rep + qwk, Direction::kBoth, "received 0 [ ], sent 0 [ ]"},
      {"yesterday's QWK and REP, today's QWK", qwk + rep + qwk, Direction::kBoth,
       "received 1 [ 1 ], sent 0 [ ]"},
      {"the same, D", qwk + rep + qwk, Direction::kDown, "received 1 [ 1 ], sent 0 [ ]"},
      {"U: the older QWK does not count", qwk + rep + qwk, Direction::kUp,
       "received 0 [ ], sent 0 [ ]"},
      {"examined and older lines together", qwk + rep + other + qwk + rep + qwk, Direction::kBoth,
       "received 2 [ 4 1 ], sent 1 [ 2 ]"},
      {"a line naming both", log_line({'Z', "C:\\PKT\\HUB42.QWK HUB42.REP"}) + rep + qwk,
       Direction::kBoth, "received 1 [ 1 ], sent 1 [ 1 ]"},
      {"other code letters do not count",
       log_line({'E', "C:\\PKT\\HUB42.QWK"}) + log_line({'R', "C:\\PKT\\HUB42.QWK"}) + qwk,
       Direction::kDown, "received 0 [ ], sent 0 [ ]"},
      {"lines the cuts would fail on, and short ones, never fail the call",
       "Z  46080 19200 bps 1750 cps   0 errors     0  C:\\PKT\\HUB42.QWK\r\n"
       "Z  9e999 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1\r\n"
       "Z  12% 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1\r\n"
       "\r\nx\r\nZ \r\nZ\r\n" +
           qwk,
       Direction::kDown, "received 3 [ 3 2 1 ], sent 0 [ ]"},
      {"a Z line whose cuts drop the name does not count",
       "Z  46532 38400 bps 3324 cps   0 errors    66 1024 HUB42.QWK 1177\r\n"
       "Z  1 2 bps 3 cps HUB42.QWK 0 errors     0  1024 C:\\DL\\X.ZIP 1\r\n" +
           qwk,
       Direction::kDown, "received 0 [ ], sent 0 [ ]"},
      {"NULs inside the names are dropped as the call reads the lines",
       log_line({'Z', std::string("C:\\PKT\\HUB\0\0", 11) + "42.QWK"}) +
           log_line({'Z', std::string(300, '\0') + "C:\\PKT\\HUB42.QWK"}) +
           std::string("Z  1 2 bps 3 cps   0 errors     0  1024 C:\\DL\\X.ZIP 1") +
           std::string(70, '\0') + "\r\n" + qwk,
       Direction::kDown, "received 2 [ 2 1 ], sent 0 [ ]"},
      // Dropping the NULs moves the line's bytes up; the old bytes left
      // behind its end hold the name again, past the name part.
      {"the bytes a line's NULs leave behind it do not count",
       "Z  1 2 bps 3 cps " + std::string(234, '\0') +
           "HUB42.QWK 0 errors     0  1024 C:\\DL\\X.ZIP 1\r\n" + other + other + qwk,
       Direction::kDown, "received 0 [ ], sent 0 [ ]"},
      {"a line naming a packet twice counts once",
       log_line({'Z', "C:\\PKT\\HUB42.QWK C:\\PKT\\hub42.qwk"}) + qwk, Direction::kDown,
       "received 1 [ 1 ], sent 0 [ ]"},
      {"a longer name counts, as the search takes it", log_line({'Z', "C:\\PKT\\xhub42.qwk"}) + qwk,
       Direction::kDown, "received 1 [ 1 ], sent 0 [ ]"},
      {"a name across a line end does not count",
       "Z  1 2 bps 3 cps   0 errors     0  1024 C:\\PKT\\HUB42\r\n.QWK 1\r\n" + qwk,
       Direction::kDown, "received 0 [ ], sent 0 [ ]"},
      {"a name whose CR stays in the line after an LF",
       "Z  1 2 bps 3 cps   0 errors     0  1024 C:\\PKT\\HUB42\n\r.QWK HUB42.QWK\r\n" + qwk,
       Direction::kDown, "received 1 [ 1 ], sent 0 [ ]"},
      {"more lines than are kept", repeated(12, qwk + other) + qwk, Direction::kDown,
       "received 12 [ 23 21 19 17 15 13 11 9 ], sent 0 [ ]"},
      {"the packets on the oldest lines", qwk + rep + other + other, Direction::kBoth,
       "received 0 [ ], sent 0 [ ]"},
      {"no stats", qwk + qwk, Direction::kUp, "no stats"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool mapped : {false, true}) {
      with_each_vector_width([&] {
        const std::string found = repeats_of_loaded(c.log, mapped, c.direction, "HUB42");
        EXPECT_EQ(found, c.repeats) << (mapped ? "mapped" : "read whole") << "\n"
                                    << hex_dump(c.log);
      });
    }
    EXPECT_EQ(repeats_by_steps(c.log, c.direction, "HUB42"), c.repeats) << hex_dump(c.log);
  }
}

// The file a recorded line names, when the packet's name is the end of a
// longer one; the name test itself takes any file that holds the name.
TEST_F(PacketSearchTest, ALongerFileTakenForThePacketIsNamed) {
  struct Case {
    const char* remainder;
    Direction direction;
    const char* received_longer;
    const char* sent_longer;
  };
  const Case cases[] = {
      {"\\PKT\\HARB.QWK 1", Direction::kDown, "", ""},
      {"\\PKT\\XHARB.QWK 1", Direction::kDown, "XHARB.QWK", ""},
      {"/pkt/xharb.qwk", Direction::kDown, "xharb.qwk", ""},
      {"HARB.QWK", Direction::kDown, "", ""},
      {"XHARB.QWK", Direction::kDown, "XHARB.QWK", ""},
      {"\\X:HARB.QWK", Direction::kDown, "", ""},
      {"\\PKT\\1HARB.QWKZ 1", Direction::kDown, "1HARB.QWKZ", ""},
      {"\\PKT\\HARB.QWK XHARB.REP", Direction::kBoth, "", "XHARB.REP"},
      {"\\PKT\\XHARB.QWK HARB.REP", Direction::kBoth, "XHARB.QWK", ""},
      // A packet the call does not record is not told.
      {"\\PKT\\HARB.QWK XHARB.REP", Direction::kDown, "", ""},
      {"\\PKT\\XHARB.QWK HARB.REP", Direction::kUp, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remainder);
    const Text line = Text("Z  1 2 bps 3 cps   0 errors     0  1 C:") + c.remainder;
    SearchFacts facts;
    ASSERT_TRUE(search_packets(TransferLog{{line}}, c.direction, "harb", &facts));
    EXPECT_EQ(facts.received_longer_file, c.received_longer);
    EXPECT_EQ(facts.sent_longer_file, c.sent_longer);
  }
}

// A log of long lines, loaded as a call loads it (read whole or mapped, its
// NULs dropped in place, which moves the bytes after them), is searched as
// the step-by-step search searches the lines of the step-by-step loading.
// The lines' description text holds no dot, one dot or a dot every few dozen
// bytes, and the names, whole or in part, stand anywhere in it: far past the
// first bytes of the remainder, across blocks of 64 bytes, after NULs. Now
// and then a line of another kind, or one that the cuts cannot take apart.
TEST_F(PacketSearchTest, LoadedLongLinesAreSearchedAsTheStepsSearchThem) {
  std::mt19937 random(24);
  const auto chance = [&](unsigned in) { return random() % in == 0; };
  const std::string names[] = {"HUB42.QWK", "hub42.rep",  "B42.QWK",    "HUB42.QW",
                               "HUB42.REP", "xhub42.Qwk", "HUB42..QWK", "H.REP"};
  const auto description = [&](std::size_t length, int dots) {
    std::string text;
    while (text.size() < length) {
      text += chance(9) ? names[random() % std::size(names)] : "nodelist segment ";
      if (dots == 2 && chance(3)) text += ". ";
    }
    if (dots == 1) text.insert(random() % (text.size() + 1), ".");
    return text;
  };
  const auto random_line = [&] {
    if (chance(150)) return std::string(chance(2) ? "" : "Z");
    if (chance(150)) return std::string("Z  46080 19200 bps 1750 cps   0 errors     0  1024");
    const char code = chance(8) ? 'R' : (chance(2) ? 'z' : 'Z');
    const std::size_t length = chance(3) ? random() % 120 : 900 + random() % 1600;
    std::string line = std::string(1, code) + "  " + std::to_string(random() % 90000) +
                       " 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\" +
                       description(length, static_cast<int>(random() % 3));
    for (auto nuls = chance(3) ? random() % 4 : 0; nuls > 0; --nuls) {
      line.insert(random() % (line.size() + 1), std::string(1 + random() % 70, '\0'));
    }
    return line;
  };
  struct Log {
    std::string bytes;
    std::vector<Text> lines;  // as the step-by-step loading takes them
  };
  std::vector<Log> logs;
  while (logs.size() < 120) {
    Log log;
    for (auto count = 1 + random() % 60; count > 0; --count) {
      log.bytes += random_line() + "\r\n";
    }
    const ReferenceLoad loaded = reference_load(log.bytes, TextStore::kDefaultCapacity);
    if (loaded.error >= 0) continue;  // the loading's own tests cover these
    log.lines = loaded.lines;
    logs.push_back(std::move(log));
  }

  const Text packet_ids[] = {"HUB42", "hub42", "B42", "", "H"};
  const Direction directions[] = {Direction::kDown, Direction::kUp, Direction::kBoth};
  with_each_vector_width([&] {
    for (std::size_t n = 0; n < logs.size(); ++n) {
      for (bool mapped : {false, true}) {
        FakeFileSystem files;
        files.set_maps_files(mapped);
        files.add_file("C:\\DSZ.LOG", logs[n].bytes);
        FileChannel channel(files);
        TextStore store;
        const TransferLog log = load_transfer_log(channel, store, "C:\\DSZ.LOG");
        for (const Text& packet_id : packet_ids) {
          for (Direction direction : directions) {
            const Outcome by_steps = search_by_steps(logs[n].lines, direction, packet_id);
            std::string expected = describe(by_steps);
            // And the older lines that name a recorded packet, looked over
            // with the facts asked for.
            if (by_steps.captures) {
              expected +=
                  ", " + describe_repeats(reference_repeats(logs[n].lines, direction, packet_id));
            }
            SearchFacts facts;
            Outcome searched;
            searched.error = error_of(
                [&] { searched.captures = search_packets(log, direction, packet_id, &facts); });
            std::string found = describe(searched);
            EXPECT_EQ(describe(search(log, direction, packet_id)), found)
                << "the search differs with the facts asked for";
            if (searched.captures) found += ", " + describe_repeats(facts);
            if (found != expected) {
              ADD_FAILURE() << "log #" << n << (mapped ? ", mapped" : ", read whole")
                            << ", packet id " << quoted(packet_id) << ", direction "
                            << static_cast<char>(direction) << ": " << found << ", expected "
                            << expected << "\nlog: " << quoted(logs[n].bytes.substr(0, 400));
            }
          }
        }
      }
    }
  });
}

}  // namespace
}  // namespace telvix
