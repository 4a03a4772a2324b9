// Measures interning an already-known text through zq::Symbol beside a mutex-guarded
// std::unordered_set<std::string>, and symbol equality beside strcmp.
#include "zq/Symbol.h"

#include "Ratio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kTextCount = 4096;

const std::vector<std::string>& Texts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> v;
        for (int i = 0; i < kTextCount; ++i) {
            v.push_back("Pallo/Bench/Channel/" + std::to_string(i * 7919));
        }
        return v;
    }();
    return texts;
}

void SymbolInternKnown(benchmark::State& state)
{
    const std::vector<std::string>& texts = Texts();
    for (const std::string& t : texts) {
        zq::Symbol::Intern(t.c_str());
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zq::Symbol::Intern(texts[i++ % kTextCount].c_str()));
    }
}
BENCHMARK(SymbolInternKnown);

void StdSetInternKnown(benchmark::State& state)
{
    const std::vector<std::string>& texts = Texts();
    std::mutex mutex;
    std::unordered_set<std::string> set(texts.begin(), texts.end());
    size_t i = 0;
    for (auto _ : state) {
        std::lock_guard<std::mutex> hold(mutex);
        benchmark::DoNotOptimize(set.insert(texts[i++ % kTextCount]).first->c_str());
    }
}
BENCHMARK(StdSetInternKnown);

void SymbolEquality(benchmark::State& state)
{
    const zq::Symbol a(Texts()[10].c_str());
    const std::string copy = Texts()[10];
    const zq::Symbol b(copy.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
    }
}
BENCHMARK(SymbolEquality);

void StrcmpEquality(benchmark::State& state)
{
    const std::string a = Texts()[10];
    const std::string b = Texts()[10];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strcmp(a.c_str(), b.c_str()) == 0);
    }
}
BENCHMARK(StrcmpEquality);

} // namespace

int main(int argc, char** argv)
{
    return zqbench::RunWithRatios(argc, argv,
                                  {{"SymbolInternKnown", "StdSetInternKnown"}, {"SymbolEquality", "StrcmpEquality"}});
}
