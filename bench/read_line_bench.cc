// read_line throughput over a whole transfer log held by the in-memory file
// system, and the loader's way of taking the same lines (the log held whole,
// its lines left where they stand), against a plain memchr line splitter over
// the same bytes: how much the line rules (CR LF, bare LF, NUL, 1Ah, the
// length limit) cost over simply finding the line ends.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_logs.h"
#include "common/byte_scan.h"
#include "common/file_channel.h"
#include "common/text.h"
#include "testing/fake_file_system.h"

namespace telvix {
namespace {

constexpr std::size_t kLines = 16383;
constexpr char kLogPath[] = "C:\\DSZ.LOG";

std::size_t line_length(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

void report(benchmark::State& state, const std::string& log, std::size_t lines) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(log.size()));
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// One counting pass, as the loader makes it: read_line until at_end.
void BM_ReadLine(benchmark::State& state) {
  const std::string log = bench::transfer_log_text(kLines, line_length(state));
  FakeFileSystem file_system;
  file_system.add_file(kLogPath, log);
  const auto block = static_cast<std::size_t>(state.range(1));
  std::size_t lines = 0;
  for (auto _ : state) {
    FileChannel channel(file_system, block);
    TextFile& file = open_input(channel, kLogPath);
    lines = 0;
    do {
      Text line = read_line(file);
      benchmark::DoNotOptimize(line.data());
      ++lines;
    } while (!at_end(file));
    close_file(file);
  }
  if (lines != kLines) state.SkipWithError("read_line did not deliver every line");
  report(state, log, lines);
}
BENCHMARK(BM_ReadLine)
    ->ArgNames({"length", "block"})
    ->Args({0, 512})
    ->Args({0, 65536})
    ->Args({1998, 512})
    ->Args({1998, 65536});

// The loader's way: every line taken as a view into the log held whole. The
// in-memory file system copies the bytes when the log is held; that is not
// timed.
void BM_TakeEveryLine(benchmark::State& state) {
  const std::string log = bench::transfer_log_text(kLines, line_length(state));
  FakeFileSystem file_system;
  file_system.add_file(kLogPath, log);
  std::vector<std::string_view> lines;
  lines.reserve(kLines);
  std::uint64_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FileChannel channel(file_system);
    TextFile& file = open_input(channel, kLogPath);
    hold_whole(file);
    lines.clear();
    state.ResumeTiming();
    // Marking the blocks that hold a dot, as the transfer log's loading does.
    BlockMarks marks;
    count = take_every_line(file, lines, kLines, '.', marks);
    benchmark::DoNotOptimize(lines.data());
    state.PauseTiming();
    close_file(file);
    state.ResumeTiming();
  }
  if (count != kLines) state.SkipWithError("take_every_line did not deliver every line");
  report(state, log, kLines);
}
BENCHMARK(BM_TakeEveryLine)->ArgName("length")->Arg(0)->Arg(1998);

// The floor: memchr for each LF over the bytes in memory, each line copied out
// into a text of its own as read_line delivers it.
void BM_MemchrSplitter(benchmark::State& state) {
  const std::string log = bench::transfer_log_text(kLines, line_length(state));
  std::size_t lines = 0;
  for (auto _ : state) {
    lines = 0;
    const char* at = log.data();
    const char* const end = at + log.size();
    while (at < end) {
      const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
      const char* line_end = found ? static_cast<const char*>(found) : end;
      const char* text_end = line_end > at && line_end[-1] == '\r' ? line_end - 1 : line_end;
      Text line(at, text_end);
      benchmark::DoNotOptimize(line.data());
      ++lines;
      at = line_end + 1;
    }
  }
  if (lines != kLines) state.SkipWithError("the splitter did not find every line");
  report(state, log, lines);
}
BENCHMARK(BM_MemchrSplitter)->ArgName("length")->Arg(0)->Arg(1998);

}  // namespace
}  // namespace telvix

BENCHMARK_MAIN();
