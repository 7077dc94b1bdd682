// The stick frame decoder over an in-memory stream, as the headless runner
// feeds it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "link/stick_frame.h"

namespace rcheli::bench {
namespace {

// 4096 frames of random channels (0x0D data bytes included), each behind a
// short run of noise now and then, as a stream joined mid-frame would give.
std::vector<unsigned char> frame_stream() {
  std::mt19937 rng(7);
  std::vector<unsigned char> bytes;
  for (int f = 0; f < 4096; ++f) {
    if (f % 64 == 0) {
      for (int i = 0; i < 5; ++i) bytes.push_back(static_cast<unsigned char>(rng() % 13));
    }
    bytes.push_back(kFrameSync);
    for (int i = 0; i < kFrameLength - 1; ++i) {
      bytes.push_back(static_cast<unsigned char>(rng()));
    }
  }
  return bytes;
}

void BM_decoder_feed(benchmark::State& state) {
  const std::vector<unsigned char> bytes = frame_stream();
  std::int64_t frames = 0;
  StickFrame frame{};
  for (auto _ : state) {
    StickFrameDecoder decoder;
    for (unsigned char b : bytes) frames += decoder.feed(b, &frame);
    benchmark::DoNotOptimize(frame);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  state.SetItemsProcessed(frames);  // frames per second
}

BENCHMARK(BM_decoder_feed);

}  // namespace
}  // namespace rcheli::bench
