// dissect_line on any line that reading a transfer log can deliver. Its cuts
// are checked against the same cuts written step by step with the text
// operations; the fields are pieces of the line (speed, throughput and
// remainder as they stand in it, the remainder its end); the only failures
// are RunError 5, 6 and 13; and the in-place form gives the same fields.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/number.h"
#include "common/text.h"
#include "fuzz_support.h"
#include "testing/dissect_line_reference.h"
#include "transferlog/dissect_line.h"

namespace telvix {
namespace {

// A line as read_line delivers it holds at most this many bytes.
constexpr std::size_t kLongestLine = 32766;

std::string fields_text(const std::optional<TransferFields>& fields) {
  if (!fields) return "not a Z line";
  return "bytes " + quoted(fields->bytes) + " bps " + quoted(fields->bps) + " cps " +
         quoted(fields->cps) + " remainder " + quoted(fields->remainder);
}

}  // namespace
}  // namespace telvix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telvix;
  const Text line(reinterpret_cast<const char*>(data), std::min(size, kLongestLine));

  std::optional<TransferFields> fields;
  const int failure = error_of([&] { fields = dissect_line(line); });
  FUZZ_REQUIRE(failure == -1 || failure == error::kIllegalFunctionCall ||
                   failure == error::kOverflow || failure == error::kTypeMismatch,
               quoted(line) + " raised " + std::to_string(failure));

  std::optional<TransferFields> expected;
  const int expected_failure = error_of([&] { expected = reference_dissect(line); });
  FUZZ_REQUIRE(failure == expected_failure, quoted(line) + " raised " + std::to_string(failure) +
                                                ", the cuts one by one " +
                                                std::to_string(expected_failure));
  if (failure != -1) return 0;
  FUZZ_REQUIRE(fields.has_value() == expected.has_value(), quoted(line));
  if (!fields) {
    FUZZ_REQUIRE(line[0] != 'Z' && line[0] != 'z', quoted(line));
    return 0;
  }
  FUZZ_REQUIRE(
      fields->bytes == expected->bytes && fields->bps == expected->bps &&
          fields->cps == expected->cps && fields->remainder == expected->remainder,
      quoted(line) + "\ngave     " + fields_text(fields) + "\nexpected " + fields_text(expected));

  // The texts that stand in the line, in their order; the remainder ends it.
  const std::size_t bps_at = line.find(fields->bps, 2);
  FUZZ_REQUIRE(bps_at != std::string::npos, quoted(line));
  FUZZ_REQUIRE(line.find(fields->cps, bps_at + fields->bps.size()) != std::string::npos,
               quoted(line));
  FUZZ_REQUIRE(line.ends_with(fields->remainder), quoted(line));
  FUZZ_REQUIRE(fields->bytes.empty() || fields->bytes[0] != ' ', quoted(fields->bytes));

  TransferFieldViews views;
  FUZZ_REQUIRE(dissect_line_in_place(line, views), quoted(line));
  FUZZ_REQUIRE(views.bytes() == fields->bytes && views.bps() == fields->bps &&
                   views.cps() == fields->cps && views.remainder == fields->remainder,
               quoted(line));
  // The dots the cuts report are the remainder's own, as far as they looked.
  FUZZ_REQUIRE(views.remainder_dots_span <= views.remainder.size(), quoted(line));
  for (std::size_t i = 0; i < 64; ++i) {
    const bool dot = i < views.remainder_dots_span && views.remainder[i] == '.';
    FUZZ_REQUIRE(((views.remainder_dots >> i) & 1) == (dot ? 1u : 0u), quoted(line));
  }
  // The views lie inside the line itself.
  for (std::string_view view : {views.bps(), views.cps(), views.remainder}) {
    FUZZ_REQUIRE(view.empty() || (view.data() >= line.data() &&
                                  view.data() + view.size() <= line.data() + line.size()),
                 quoted(line));
  }
  return 0;
}
