// Masking of a logged reply against its length, for replies made of nothing
// but secret members (the worst case a device can send) and for a plain
// reply. Google Benchmark fits the growth: it should print "O(N)" with a
// steady coefficient, from 64 Ki to 4 Mi characters of text.
#include "protocol/CommandDocument.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::u16string Repeated(const std::u16string& member, std::size_t length)
{
    std::u16string text = u"{";
    while (text.size() < length)
        text += member;
    text += u"\"end\":0}";
    return text;
}

void Run(benchmark::State& state, const std::u16string& member)
{
    const std::u16string text = Repeated(member, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::u16string masked = MaskSecretValues(text);
        benchmark::DoNotOptimize(masked);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}

void BM_MaskSecretMembers(benchmark::State& state)
{
    Run(state, u"\"credential\":\"c\",\"accessToken\":\"t\",");
}
void BM_MaskEscapedKeys(benchmark::State& state)
{
    Run(state, u"\"cred\\u0065ntial\":\"c\",\"credentiaX\":1,");
}
void BM_MaskPlainReply(benchmark::State& state)
{
    Run(state, u"\"status\":\"idle\",\"num\":12345,");
}

}  // namespace

BENCHMARK(BM_MaskSecretMembers)->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->Complexity(benchmark::oN);
BENCHMARK(BM_MaskEscapedKeys)->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->Complexity(benchmark::oN);
BENCHMARK(BM_MaskPlainReply)->RangeMultiplier(4)->Range(64 << 10, 4 << 20)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
