// dissect_line per line, for the kinds of line a search meets, and the whole
// newest-first search over a log whose packet stands on its oldest line, so
// that every line is cut.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "bench/bench_logs.h"
#include "common/direction.h"
#include "common/text.h"
#include "transferlog/dissect_line.h"
#include "transferlog/packet_search.h"
#include "transferlog/transfer_log.h"

namespace telvix {
namespace {

void dissect_each(benchmark::State& state, const Text& line, bool z_line) {
  for (auto _ : state) {
    auto fields = dissect_line(line);
    benchmark::DoNotOptimize(fields);
    if (fields.has_value() != z_line) {
      state.SkipWithError("the line was not taken as the kind it is");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(line.size()));
}

// The search's own cut: the same fields, left in the line as views.
void dissect_each_in_place(benchmark::State& state, const Text& line) {
  TransferFieldViews fields;
  for (auto _ : state) {
    const bool z_line = dissect_line_in_place(line, fields);
    benchmark::DoNotOptimize(fields);
    if (!z_line) {
      state.SkipWithError("the Z line was not cut");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(line.size()));
}

void BM_DissectTypicalZLine(benchmark::State& state) {
  dissect_each(state, bench::kPacketLine, true);
}
BENCHMARK(BM_DissectTypicalZLine);

void BM_DissectOtherLine(benchmark::State& state) {
  dissect_each(state, bench::traffic_line(97, 0), false);
}
BENCHMARK(BM_DissectOtherLine);

void BM_DissectLongZLine(benchmark::State& state) {
  dissect_each(state, bench::traffic_line(3, 1998), true);
}
BENCHMARK(BM_DissectLongZLine);

void BM_DissectInPlaceTypicalZLine(benchmark::State& state) {
  dissect_each_in_place(state, bench::kPacketLine);
}
BENCHMARK(BM_DissectInPlaceTypicalZLine);

void BM_DissectInPlaceLongZLine(benchmark::State& state) {
  dissect_each_in_place(state, bench::traffic_line(3, 1998));
}
BENCHMARK(BM_DissectInPlaceLongZLine);

// Direction D with the received packet on line 1 only: each of the 16,383 lines
// is cut and its remainder searched for both names, and what the search saw
// is told, as the run asks for it. Long lines end in text with a dot every 68
// bytes (dots 1) or with none (dots 0).
void BM_SearchWholeLog(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const bool dots = state.range(1) != 0;
  std::vector<Text> texts;
  texts.push_back(bench::padded(bench::kPacketLine, length, dots));
  for (std::size_t i = 2; i <= kMaxTransferLogLines; ++i)
    texts.push_back(bench::traffic_line(i, length, dots));
  const TransferLog log(texts);
  for (auto _ : state) {
    SearchFacts facts;
    auto found = search_packets(log, Direction::kDown, "HUB42", &facts);
    if (!found || found->received.bytes != "46080") {
      state.SkipWithError("the search did not find the packet on the oldest line");
      break;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kMaxTransferLogLines);
}
BENCHMARK(BM_SearchWholeLog)
    ->ArgNames({"length", "dots"})
    ->Args({0, 1})
    ->Args({1998, 1})
    ->Args({1998, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace telvix

BENCHMARK_MAIN();
