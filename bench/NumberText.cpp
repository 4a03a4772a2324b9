// Scanning and integer formatting of the runtime library beside the C library and std::to_chars.
#include "zq/stdc/NumberConversion.h"
#include "zq/stdc/Scanf.h"

#include "Ratio.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace {

const char kLine[] = "  1234 -56.75 0x1f name=player_01 3.14159265358979";

void ScanLineOurs(benchmark::State& state)
{
    int a = 0, c = 0;
    double b = 0, d = 0;
    char name[32];
    for (auto _ : state) {
        int n = Quarro::StdC::Sscanf(kLine, "%d %lf %i name=%31s %lf", &a, &b, &c, name, &d);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(ScanLineOurs);

void ScanLineLibc(benchmark::State& state)
{
    int a = 0, c = 0;
    double b = 0, d = 0;
    char name[32];
    for (auto _ : state) {
        int n = std::sscanf(kLine, "%d %lf %i name=%31s %lf", &a, &b, &c, name, &d);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(ScanLineLibc);

void FormatIntegersOurs(benchmark::State& state)
{
    char text[32];
    uint64_t v = 1;
    for (auto _ : state) {
        Quarro::StdC::U64ToString(v, text, 10);
        benchmark::DoNotOptimize(text);
        v = v * 6364136223846793005ull + 1442695040888963407ull;
    }
}
BENCHMARK(FormatIntegersOurs);

void FormatIntegersToChars(benchmark::State& state)
{
    char text[32];
    uint64_t v = 1;
    for (auto _ : state) {
        *std::to_chars(text, text + sizeof(text) - 1, v).ptr = '\0';
        benchmark::DoNotOptimize(text);
        v = v * 6364136223846793005ull + 1442695040888963407ull;
    }
}
BENCHMARK(FormatIntegersToChars);

void ParseIntegersOurs(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(Quarro::StdC::StrtoU64("  18446744073709551615", nullptr, 10));
    }
}
BENCHMARK(ParseIntegersOurs);

void ParseIntegersStrtoull(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strtoull("  18446744073709551615", nullptr, 10));
    }
}
BENCHMARK(ParseIntegersStrtoull);

} // namespace

int main(int argc, char** argv)
{
    return zqbench::RunWithRatios(argc, argv,
                                  {{"ScanLineOurs", "ScanLineLibc"},
                                   {"FormatIntegersOurs", "FormatIntegersToChars"},
                                   {"ParseIntegersOurs", "ParseIntegersStrtoull"}});
}
