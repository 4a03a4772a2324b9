// A console reporter that closes a benchmark program with one "ours / peer" time ratio per line.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zqbench {

// Two benchmark names (as the table prints them) whose real times are compared.
struct RatioPair
{
    std::string mOurs;
    std::string mPeer;
};

// A benchmark whose median time is also printed per item (per job of a batch, ...).
struct PerItem
{
    std::string mName;
    double mItems;
    std::string mItemName;
};

// Prints the usual table, then for every pair "ratio <ours> / <peer>: <x>" from the medians
// of the repetitions (run with --benchmark_repetitions=N; the machine is shared and noisy,
// and --benchmark_enable_random_interleaving=true pairs the runs in time as well).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(std::vector<RatioPair> pairs, std::vector<PerItem> perItem = {})
        : mPairs(std::move(pairs)), mPerItem(std::move(perItem))
    {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) {
                continue;
            }
            const double seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.run_type == Run::RT_Iteration) {
                mSamples[r.run_name.str()].push_back(seconds);
            } else if (r.aggregate_name == "median") {
                mMedians[r.run_name.str()] = seconds;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n");
        for (const RatioPair& pair : mPairs) {
            const double ours = Median(pair.mOurs);
            const double peer = Median(pair.mPeer);
            if (ours <= 0 || peer <= 0) {
                continue;
            }
            std::printf("ratio %s / %s: %.2f\n", pair.mOurs.c_str(), pair.mPeer.c_str(), ours / peer);
        }
        for (const PerItem& item : mPerItem) {
            if (const double t = Median(item.mName); t > 0) {
                std::printf("%s: %.3f us per %s\n", item.mName.c_str(), t * 1e6 / item.mItems, item.mItemName.c_str());
            }
        }
        std::fflush(stdout);
    }

    // The median real time per iteration of a benchmark in seconds; 0 when it did not run.
    double Median(const std::string& name) const
    {
        if (auto found = mMedians.find(name); found != mMedians.end()) {
            return found->second;
        }
        auto found = mSamples.find(name);
        if (found == mSamples.end() || found->second.empty()) {
            return 0;
        }
        std::vector<double> v = found->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

private:
    std::vector<RatioPair> mPairs;
    std::vector<PerItem> mPerItem;
    std::map<std::string, std::vector<double>> mSamples;
    std::map<std::string, double> mMedians;
};

// The body of a benchmark program's main that reports ratios.
inline int RunWithRatios(int argc, char** argv, std::vector<RatioPair> pairs, std::vector<PerItem> perItem = {})
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter(std::move(pairs), std::move(perItem));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace zqbench
