// Our printf engine beside the C library's snprintf on the same formats and values, in one run.
#include "zq/stdc/Printf.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>

namespace {

using SnprintfFunction = int (*)(char*, size_t, const char*, ...);

// Values change every iteration so neither side formats the same text over and over.
void Integers(benchmark::State& state, SnprintfFunction format)
{
    char buffer[256];
    unsigned i = 0;
    for (auto _ : state) {
        ++i;
        const int n = format(buffer, sizeof buffer, "%d %5u %08x %lld %-6d|", static_cast<int>(i * 2654435761u), i,
                             i * 40503u, static_cast<long long>(i) * -1234567891LL, static_cast<int>(i & 0xFFF));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void Floats(benchmark::State& state, SnprintfFunction format)
{
    char buffer[256];
    double value = 0.1;
    for (auto _ : state) {
        value = value * 1.000001 + 0.37;
        const int n = format(buffer, sizeof buffer, "%f %.3e %g %10.2f", value, value * 1e-7, value * 3.0, -value);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void Strings(benchmark::State& state, SnprintfFunction format)
{
    static const char* const kWords[] = {"alpha", "bravo", "charlie", "delta-echo-foxtrot", "", "golf hotel india"};
    char buffer[256];
    unsigned i = 0;
    for (auto _ : state) {
        ++i;
        const int n = format(buffer, sizeof buffer, "%s %-12s %.5s [%20s]", kWords[i % 6], kWords[(i + 1) % 6],
                             kWords[(i + 2) % 6], kWords[(i + 3) % 6]);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void Mixed(benchmark::State& state, SnprintfFunction format)
{
    char buffer[256];
    unsigned i = 0;
    for (auto _ : state) {
        ++i;
        const int n = format(buffer, sizeof buffer, "[%s] frame %u: %d objects, %.2f ms (%5.1f%%) at %p", "render", i,
                             static_cast<int>(i % 977), 16.6 + (i % 13) * 0.01, (i % 1000) / 10.0,
                             static_cast<void*>(buffer + (i & 7)));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// Output longer than the buffer: the cost of truncation.
void Truncated(benchmark::State& state, SnprintfFunction format)
{
    char buffer[16];
    unsigned i = 0;
    for (auto _ : state) {
        ++i;
        const int n = format(buffer, sizeof buffer, "%s: %d, %d, %d, %.3f", "a fairly long label", static_cast<int>(i),
                             static_cast<int>(i * 3), static_cast<int>(i * 7), i * 0.5);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(Integers, zq, &Quarro::StdC::Snprintf);
BENCHMARK_CAPTURE(Integers, libc, &std::snprintf);
BENCHMARK_CAPTURE(Floats, zq, &Quarro::StdC::Snprintf);
BENCHMARK_CAPTURE(Floats, libc, &std::snprintf);
BENCHMARK_CAPTURE(Strings, zq, &Quarro::StdC::Snprintf);
BENCHMARK_CAPTURE(Strings, libc, &std::snprintf);
BENCHMARK_CAPTURE(Mixed, zq, &Quarro::StdC::Snprintf);
BENCHMARK_CAPTURE(Mixed, libc, &std::snprintf);
BENCHMARK_CAPTURE(Truncated, zq, &Quarro::StdC::Snprintf);
BENCHMARK_CAPTURE(Truncated, libc, &std::snprintf);

BENCHMARK_MAIN();
