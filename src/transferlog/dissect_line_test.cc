/*
 * Checks the cutting of transfer lines and the classification of bytes that the fast cuts rest on.
 * Each line goes through outcome_of, which gathers a result or a raised error into an Outcome, and
 * describe turns that into text, so one string comparison covers every kind of ending. The table
 * test compares with answers written out by hand, while the next two generate many lines and take
 * the answer from reference_dissect. The fixture's dissect repeats each cut at the narrower vector
 * widths. The last test leaves lines aside and compares the masks of whole blocks.
 */
#include "transferlog/dissect_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/byte_scan.h"
#include "common/number.h"
#include "common/run_error.h"
#include "common/text.h"
#include "testing/dissect_line_reference.h"
#include "testing/test_support.h"
#include "transferlog/dissect_line_fast.h"

namespace telvix {
namespace {

// The worked example, and the remainder every variant of it below ends with.
constexpr char kExample[] =
    "Z  46080 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234";
// What is left of kExample once the token 1024, the blank after it and the two characters "C:" are
// gone.
constexpr char kRemainder[] = "\\PKT\\HUB42.QWK 1234";

// What dissect_line made of a line, in one comparable text.
struct Outcome {
  std::int16_t error = -1;  // the RunError number, -1 when none was raised
  bool z_line = false;
  TransferFields fields;
};

// The error is looked at first, then z_line, so fields count only for a line that was cut. Two
// failures with the same number compare equal whatever else their outcomes hold.
std::string describe(const Outcome& o) {
  if (o.error >= 0) return "RunError " + std::to_string(o.error);
  if (!o.z_line) return "not a Z line";
  return "bytes " + quoted(o.fields.bytes) + " bps " + quoted(o.fields.bps) + " cps " +
         quoted(o.fields.cps) + " remainder " + quoted(o.fields.remainder);
}

Outcome fields(const Text& bytes, const Text& bps, const Text& cps, const Text& remainder) {
  return Outcome{-1, true, TransferFields{bytes, bps, cps, remainder}};
}
Outcome not_z_line() { return Outcome{-1, false, {}}; }
Outcome fails(std::int16_t error) { return Outcome{error, false, {}}; }

// A template, so that dissect_line and reference_dissect go through the same steps. The callable
// must return an optional TransferFields, empty for a line that is not a Z line.
template <typename Dissect>
Outcome outcome_of(Dissect dissect, const Text& line) {
  Outcome outcome;
  // A dissect that raises leaves the lambda before either assignment, so z_line stays false and
  // the fields keep their defaults.
  outcome.error = error_of([&] {
    const std::optional<TransferFields> result = dissect(line);
    outcome.z_line = result.has_value();
    if (result) outcome.fields = *result;
  });
  return outcome;
}

// Tests that cut through this fixture check every vector width without doing anything themselves.
// A narrower width that differs is reported with the line that caused it, and the test goes on
// with the widest outcome.
class DissectLineTest : public ::testing::Test {
 protected:
  // The outcome with the widest vectors, which the narrower ones must give too.
  static Outcome dissect(const Text& line) {
    // Taken before with_each_vector_width changes the width, so that it can serve as the yardstick
    // inside the lambda.
    const Outcome widest = outcome_of(dissect_line, line);
    with_each_vector_width([&] {
      EXPECT_EQ(describe(outcome_of(dissect_line, line)), describe(widest)) << quoted(line);
    });
    return widest;
  }
};

TEST_F(DissectLineTest, CutsEachLineAtItsMarkers) {
  struct Case {
    const char* what;
    Text line;
    Outcome expected;
  };
  // The expected fields show that the count is cut by the length of the number written back, not
  // of the text read. "0046080" gives "46080", so five characters go and "80" is left in front of
  // the speed; "46080", a tab and "19200" give the ten characters of "4608019200", so only the
  // last "0" of the speed stays. In the line without markers, "cd ef" goes as the five characters,
  // "gh" as the token and "ij" as the last two, which leaves "kl".
  const Case cases[] = {
      {"worked example", kExample, fields("46080", "19200 bps", "1750 cps", kRemainder)},
      {"lower-case z", "z  46080 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234",
       fields("46080", "19200 bps", "1750 cps", kRemainder)},
      {"second character x",
       "Zx 46080 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234",
       fields("46080", "19200 bps", "1750 cps", kRemainder)},
      {"no blank after the code letter",
       "Z46080 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234",
       fields("6080", "19200 bps", "1750 cps", kRemainder)},
      {"leading zeros: five characters dropped",
       "Z  0046080 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234",
       fields("46080", "80 19200 bps", "1750 cps", kRemainder)},
      {"not a number: one character dropped",
       "Z  abc 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234",
       fields("0", "bc 19200 bps", "1750 cps", kRemainder)},
      {"negative count",
       "Z  -512 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234",
       fields("-512", "19200 bps", "1750 cps", kRemainder)},
      {"tab after the count: read with the speed",
       "Z  46080\t19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234",
       fields("4608019200", "0 bps", "1750 cps", kRemainder)},
      {"tab before the count is not trimmed",
       "Z \t46080 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234",
       fields("46080", "0 19200 bps", "1750 cps", kRemainder)},
      {"BPS in capitals: two characters",
       "Z  46080 19200 BPS 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234",
       fields("46080", "19", "200 BPS 1750 cps", kRemainder)},
      {"bps without a blank after it: found further on",
       "Z  46080 19200bps/1750cps bps cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234",
       fields("46080", "19200bps/1750cps bps", "cps", kRemainder)},
      {"no errors: five characters",
       "Z  46080 19200 bps 1750 cps   0 errs     0  1024 C:\\PKT\\HUB42.QWK 1234",
       fields("46080", "19200 bps", "1750 cps", kRemainder)},
      {"field 12: cut runs to the next 0",
       "Z  46080 19200 bps 1750 cps   0 errors    12  1024 C:\\PKT\\HUB42.QWK 1234",
       fields("46080", "19200 bps", "1750 cps", kRemainder)},
      {"field 12, the next 0 in the file's name",
       "Z  46080 19200 bps 1750 cps   0 errors    12  1124 C:\\PKT\\HUB40.QWK 1234",
       fields("46080", "19200 bps", "1750 cps", "34")},
      {"no 0 left: nothing cut",
       "Z  46080 19200 bps 1750 cps   1 errors    12  1124 C:\\PKT\\HUB42.QWK 1234",
       fields("46080", "19200 bps", "1750 cps", "24 C:\\PKT\\HUB42.QWK 1234")},
      {"remainder keeps its leading blanks",
       "Z  46080 19200 bps 1750 cps   0 errors     0  1024 C:  \\PKT\\HUB42.QWK 1234",
       fields("46080", "19200 bps", "1750 cps", "  \\PKT\\HUB42.QWK 1234")},
      {"two characters after the last token",
       "Z  46080 19200 bps 1750 cps   0 errors     0  1024 C:",
       fields("46080", "19200 bps", "1750 cps", "")},
      {"no markers at all: fixed lengths", "Z  7 12 ab cd ef gh ijkl",
       fields("7", "12", "ab", "kl")},
      {"code letter R", "R  46080 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK",
       not_z_line()},
      {"two characters, not Z", "R ", not_z_line()},
      {"code letter blank", " Z 46080", not_z_line()},
      {"only a code letter Z and a blank", "Z ", fails(error::kIllegalFunctionCall)},
      {"Z and blanks only", "Z     ", fails(error::kIllegalFunctionCall)},
      {"one character Z", "Z", fails(error::kIllegalFunctionCall)},
      {"one character R", "R", fails(error::kIllegalFunctionCall)},
      {"empty line", "", fails(error::kIllegalFunctionCall)},
      {"count without a blank after it", "Z  46080", fails(error::kIllegalFunctionCall)},
      {"ends with the token after the 0", "Z  46080 19200 bps 1750 cps   0 errors     0  1024",
       fails(error::kIllegalFunctionCall)},
      {"ends with that token and a blank", "Z  46080 19200 bps 1750 cps   0 errors     0  1024 ",
       fails(error::kIllegalFunctionCall)},
      {"one character after that token", "Z  46080 19200 bps 1750 cps   0 errors     0  1024 C",
       fails(error::kIllegalFunctionCall)},
      {"count beyond the real range",
       "Z  1E400 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234",
       fails(error::kOverflow)},
      {"count with a type letter it does not fit",
       "Z  40000% 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234",
       fails(error::kTypeMismatch)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(dissect(c.line)), describe(c.expected))
        << c.what << "\n  line " << quoted(c.line);
  }
}

// Lines near the ones above: every prefix (each way a line can stop short),
// and each line with one character deleted, doubled, or replaced by one of a
// few characters that change where a cut falls.
TEST_F(DissectLineTest, AgreesWithTheStepsOnLinesNearTheLayout) {
  // The counts vary most, since their text decides how much is cut: negative zero, 15 to 17
  // digits, an exponent, a &H prefix and a % suffix. Other lines have capital markers, or a 12
  // where the cut looks for a 0.
  const Text bases[] = {
      kExample,
      "z  0046080 19200 bps 1750 cps   0 errors    12  1124 C:\\PKT\\HUB40.QWK 1234",
      "Z  -0 300 BPS 30 CPS 1 ERRORS 0 1 C: X",
      "Z  123456789012345 bps cps errors 0 T xy",
      "Z  1234567890123456 1 bps 1 cps 0 errors 0 1 C:R",
      "Z  12345678901234567 1 bps 1 cps 0 errors 0 1 C:R",
      "Z  999999999999999 1 bps 1 cps 0 errors 0 1 C:R",
      "Z  1.5E3 2 bps 3 cps 4 errors 5 6 C:\\F.QWK",
      "Z  &H1F 2 bps 3 cps 4 errors 0 6 C:\\F.QWK",
      "Z  12% 2 bps 3 cps 0 errors 0 6 C:\\F.QWK",
  };
  // A blank or 0 can make a marker, x or s can break one or spoil a number, a tab looks like a
  // blank but is not cut as one, and % can become the type letter of a count.
  const char replacements[] = {' ', '0', '\t', 'x', 's', '%'};
  auto compare = [&](const Text& line) {
    EXPECT_EQ(describe(dissect(line)), describe(outcome_of(reference_dissect, line)))
        << "line " << quoted(line);
  };
  for (const Text& base : bases) {
    // The bound is inclusive, so both the empty line and the whole base are compared. With the
    // edits below, a base of n characters gives 9n + 1 lines.
    for (std::size_t n = 0; n <= base.size(); ++n) compare(base.substr(0, n));
    for (std::size_t i = 0; i < base.size(); ++i) {
      compare(base.substr(0, i) + base.substr(i + 1));
      compare(base.substr(0, i + 1) + base.substr(i));
      for (char c : replacements) {
        Text changed = base;
        changed[i] = c;
        compare(changed);
      }
    }
  }
}

// The cuts classify a line 64 bytes at a time. These lines push fields and
// markers across the end of the first and the second block, either with
// blanks (which the cuts skip) or with other characters (which become part of
// a field). Long lines with a marker missing make a search run through every
// block to the end of the line.
TEST_F(DissectLineTest, AgreesWithTheStepsWhereTheCutsCrossBlocks) {
  // Each marker stands whole inside one piece. Padding goes only between pieces or after the last,
  // so it never splits a marker, and the erasing below relies on that.
  const std::vector<std::string> pieces = {
      "Z ",          " 46080 ", "19200 bps ", "1750 cps ",
      "  0 errors ", "    0 ",  " 1024 ",     "C:\\PKT\\HUB42.QWK 1234"};
  // A blank lengthens a gap, x lengthens a word, 0 adds digits that can also be taken for the
  // marker 0, and "s " adds many short words, each ending in a blank.
  const std::string pads[] = {" ", "x", "0", "s "};
  auto compare = [&](const Text& line) {
    EXPECT_EQ(describe(dissect(line)), describe(outcome_of(reference_dissect, line)))
        << "line " << quoted(line);
  };
  // Joint 0 is left out because padding before the code letter would stop the line from being a Z
  // line.
  for (std::size_t joint = 1; joint <= pieces.size(); ++joint) {
    for (const std::string& pad : pads) {
      // 140 is more than two blocks of 64, so even a pad of one character carries what follows it
      // past the end of the second block, one byte at a time. Every alignment to a block is met on
      // the way.
      for (std::size_t count = 0; count <= 140; ++count) {
        Text line;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          if (i == joint) {
            for (std::size_t n = 0; n < count; ++n) line += pad;
          }
          line += pieces[i];
        }
        // The loop above never reaches an index equal to pieces.size(), so padding after the last
        // piece is added here.
        if (joint == pieces.size()) {
          for (std::size_t n = 0; n < count; ++n) line += pad;
        }
        compare(line);
        // The same line without one of its markers.
        for (const char* marker : {"bps ", "cps ", "errors", " 0 "}) {
          Text without = line;
          // Three characters are enough to break each marker: "errors" is left as "ors". Only the
          // first occurrence goes, so without padding the 0 before "errors" is lost while the
          // later ones stay.
          without.erase(without.find(marker), 3);
          compare(without);
        }
      }
    }
  }
  // Long lines of filler, with and without each marker at their end.
  const Text filler(200, 'x');
  // The last two tails differ by what must follow the final token: "C:X" has the two characters
  // the cut needs, "C" is one short. The filler's 200 bytes span more than three blocks, and x is
  // none of the classified bytes, so blocks inside it have empty masks.
  for (const char* tail : {"", " bps ", " cps ", " errors ", " 0 ", " 0 1 C:X", " 0 1 C"}) {
    compare("Z  1 " + filler + tail);
    // No 0 stands before the filler, so here it is the search for the 0 that has to cross it.
    compare("Z  1 2 bps 3 cps 4 errors 5 " + filler + tail);
    // The "cps" between the fillers is followed by x, not a blank, so the search meets its first
    // letter and must still go on to the tail.
    compare("Z  1 2 bps " + filler + " 3 cps" + filler + tail);
  }
}

// The vector forms of the classification give the same masks as the form
// that goes byte by byte: for each kind of byte looked for, at each position
// of a block filled with each other kind, and for blocks of random bytes.
// The AVX2 form is checked where the machine has it.
TEST(LineMarkersTest, VectorClassificationMatchesTheBytewiseOne) {
  // The block must have kMarkerBlock readable bytes, since every form reads that many whatever
  // they hold.
  const auto same = [](const char* block) {
    const MarkerMasks bytewise = classify_markers_bytewise(block);
    // word_end is left out because the classifications do not make it; the cuts do.
    const auto equal = [&](const MarkerMasks& other) {
      return other.blank == bytewise.blank && other.zero == bytewise.zero &&
             other.digit == bytewise.digit && other.b == bytewise.b && other.c == bytewise.c &&
             other.e == bytewise.e && other.dot == bytewise.dot;
    };
    // dots is checked apart from classify because the vector forms compute it in a loop of its
    // own.
    bool agree =
        equal(BaselineMarkers::classify(block)) && BaselineMarkers::dots(block) == bytewise.dot;
#if defined(TELVIX_VECTOR_SCANS)
    // The build having vector forms does not mean that this machine can run AVX2, and calling them
    // without it could stop the test on an illegal instruction.
    if (machine_has_avx2()) {
      agree =
          agree && equal(Avx2Markers::classify(block)) && Avx2Markers::dots(block) == bytewise.dot;
    }
#endif
    return agree;
  };
  // The second row holds near misses. '/' and ':' stand just outside the digits: less '0' they
  // become 255 and 10, both above 9. '\xB0' becomes 0x80, which would pass as below 9 if compared
  // with a sign. 'B' must not count as 'b'.
  const char kinds[] = {' ', '0', '9',  '.',    '5',    'b',    'c', 'e',
                        '/', ':', '\0', '\x80', '\xB0', '\xFF', 'B'};
  for (char filler : kinds) {
    for (char kind : kinds) {
      // Every position is tried so that a wrong shift shows: byte 40 is bit 8 of the third group
      // of sixteen, and only the shift by 32 brings it to bit 40.
      for (std::size_t at = 0; at < kMarkerBlock; ++at) {
        char block[kMarkerBlock];
        std::fill(std::begin(block), std::end(block), filler);
        block[at] = kind;
        EXPECT_TRUE(same(block)) << "byte " << static_cast<int>(kind) << " at " << at
                                 << " among bytes " << static_cast<int>(filler);
      }
    }
  }
  // The fixed seed gives the same blocks on every run, so a failure can be repeated.
  std::mt19937 random(64);
  for (int round = 0; round < 2000; ++round) {
    char block[kMarkerBlock];
    for (char& byte : block) byte = static_cast<char>(random() % 256);
    // The length is passed because the block has no terminator and may hold zero bytes.
    EXPECT_TRUE(same(block)) << hex_dump(std::string(block, kMarkerBlock));
  }
}

}  // namespace
}  // namespace telvix
