// Throughput of the package-chunk encoder: one 30,720-byte chunk per call,
// as the upload does. Target: at least 1 GiB/s of input in an optimised build.
#include "foundation/Encoding.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

static void BM_Base64EncodeChunk(benchmark::State& state)
{
    std::vector<unsigned char> chunk(BASE64_MAX_INPUT);
    std::mt19937 rng(7);
    for (auto& byte : chunk)
        byte = static_cast<unsigned char>(rng());
    std::vector<char> text(BASE64_TEXT_BUFFER_SIZE);
    for (auto _ : state) {
        const int written = Base64Encode(chunk.data(), static_cast<unsigned>(chunk.size()), text.data());
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunk.size()));
}
BENCHMARK(BM_Base64EncodeChunk);

BENCHMARK_MAIN();
