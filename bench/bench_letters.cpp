// The letter search of Pos and the search criteria on a text of held letters
// (81 C4 81, "ā") with a needle of the bytes C4 81 81, which matches inside
// every held letter and nowhere a letter starts; beside the same search on a
// text of the same size without held letters, whose needle matches all but
// its last byte at every step of its period, and glibc's memmem on that text.
// Goal: linear in the text (the fitted complexity of each family is N) and
// within 3x of the plain text at 1 MiB (the walk over held letters is the rest).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "platform/core/Letters.h"

namespace {

std::string Repeat(const char* piece, size_t bytes) {
    std::string s;
    const size_t n = std::strlen(piece);
    s.reserve(bytes + n);
    while (s.size() + n <= bytes) s += piece;
    return s;
}

// A needle a quarter of the text's size: every false hit costs a restart of
// that length to a search that starts afresh after each.
void BM_LetterSearchFalseHitsInHeldLetters(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0));
    const std::string text = Repeat("\x81\xC4\x81", bytes), needle = Repeat("\xC4\x81\x81", bytes / 4);
    for (auto _ : state) benchmark::DoNotOptimize(platform::FindAtLetter(text, needle));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetComplexityN(int64_t(text.size()));
}
BENCHMARK(BM_LetterSearchFalseHitsInHeldLetters)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 1 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

std::string PlainNeedle(size_t bytes) { return Repeat("aab", bytes / 4 - 3) + "aac"; }

void BM_LetterSearchPlainText(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0));
    const std::string text = Repeat("aab", bytes), needle = PlainNeedle(bytes);
    for (auto _ : state) benchmark::DoNotOptimize(platform::FindAtLetter(text, needle));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetComplexityN(int64_t(text.size()));
}
BENCHMARK(BM_LetterSearchPlainText)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 1 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

void BM_MemmemPlainText(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0));
    const std::string text = Repeat("aab", bytes), needle = PlainNeedle(bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(memmem(text.data(), text.size(), needle.data(), needle.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetComplexityN(int64_t(text.size()));
}
BENCHMARK(BM_MemmemPlainText)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 1 << 20)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

} // namespace
