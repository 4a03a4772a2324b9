// The game services beside peers: the updater beside a priority queue, string-table look-up
// beside std::lower_bound, and token texts beside ICU's MessageFormat.
#include "core_plus/CustomTextManager.h"
#include "core_plus/Updater.h"
#include "core_plus/localization/LocalizationService.h"
#include "core_plus/localization/TokenValues.h"
#include "schema/StringTable_generated.h"

#include <benchmark/benchmark.h>

#include <unicode/msgfmt.h>

#include <algorithm>
#include <queue>
#include <string>
#include <vector>

namespace {

// ---- Updater: 10k timed wrappers, each due every other frame --------------------------------

constexpr int kWrappers = 10000;
constexpr float kFrame = 1.0f / 30.0f;

struct Ticker
{
    uint64_t mRuns = 0;
    void Tick(float, float) { ++mRuns; }
};

void BM_UpdaterTimedWrappers(benchmark::State& state)
{
    std::vector<Ticker> owners(kWrappers);
    Pallo::Updater updater;
    for (int i = 0; i < kWrappers; ++i) {
        updater.Schedule(new Pallo::Updater::ScheduledWrapper<Ticker, &Ticker::Tick>(
            &owners[i], 0, 2 * kFrame, Pallo::Updater::ScheduledWrapperBase::kRepeating | (i % 100)));
    }
    float time = 0.0f;
    for (auto _ : state) {
        time += kFrame;
        updater.Update(time, kFrame);
    }
    state.SetItemsProcessed(state.iterations() * kWrappers / 2);
}
BENCHMARK(BM_UpdaterTimedWrappers);

// The same schedule in a std::priority_queue with the updater's order.
void BM_PriorityQueueTimedEntries(benchmark::State& state)
{
    struct Entry
    {
        float due;
        int32_t priority;
        int64_t owner;
        Ticker* ticker;
    };
    auto later = [](const Entry& a, const Entry& b) {
        if (a.due != b.due) {
            return a.due > b.due;
        }
        if (a.priority != b.priority) {
            return a.priority < b.priority;
        }
        return a.owner > b.owner;
    };
    std::vector<Ticker> owners(kWrappers);
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> queue(later);
    for (int i = 0; i < kWrappers; ++i) {
        queue.push({2 * kFrame, i % 100, reinterpret_cast<int64_t>(&owners[i]), &owners[i]});
    }
    float time = 0.0f;
    std::vector<Entry> due;
    for (auto _ : state) {
        time += kFrame;
        due.clear();
        while (!queue.empty() && queue.top().due <= time) {
            Entry e = queue.top();
            queue.pop();
            e.ticker->Tick(time, kFrame);
            const float next = e.due + 2 * kFrame;
            e.due = next > time ? next : time + 2 * kFrame;
            due.push_back(e);
        }
        for (const Entry& e : due) {
            queue.push(e);
        }
    }
    state.SetItemsProcessed(state.iterations() * kWrappers / 2);
}
BENCHMARK(BM_PriorityQueueTimedEntries);

// ---- String-table look-up -----------------------------------------------------------------

constexpr int kEntries = 20000;

std::vector<uint32_t> Keys()
{
    std::vector<uint32_t> keys;
    for (int i = 0; i < kEntries; ++i) {
        keys.push_back(Pallo::HashTextKey(("key_" + std::to_string(i)).c_str()));
    }
    return keys;
}

void BM_StringTableFindText(benchmark::State& state)
{
    std::vector<uint32_t> keys = Keys();
    std::vector<uint32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    flatbuffers::FlatBufferBuilder builder;
    std::vector<flatbuffers::Offset<Pallo::Schema::StringTableEntry>> entries;
    for (uint32_t key : sorted) {
        entries.push_back(Pallo::Schema::CreateStringTableEntry(builder, key, builder.CreateString("text")));
    }
    builder.Finish(Pallo::Schema::CreateStringTable(builder, 0, 0, true, builder.CreateVector(entries)));
    Pallo::CustomTextManager::TableFile table("/bench.bin");
    table.Adopt(zq::ByteVector(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize()));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.FindText(keys[i++ % keys.size()]));
    }
}
BENCHMARK(BM_StringTableFindText);

void BM_LowerBoundOverVector(benchmark::State& state)
{
    std::vector<uint32_t> keys = Keys();
    std::vector<std::pair<uint32_t, const char*>> table;
    for (uint32_t key : keys) {
        table.emplace_back(key, "text");
    }
    std::sort(table.begin(), table.end());
    size_t i = 0;
    for (auto _ : state) {
        const uint32_t key = keys[i++ % keys.size()];
        auto found = std::lower_bound(table.begin(), table.end(), key,
                                      [](const auto& entry, uint32_t k) { return entry.first < k; });
        benchmark::DoNotOptimize(found != table.end() && found->first == key ? found->second : nullptr);
    }
}
BENCHMARK(BM_LowerBoundOverVector);

// ---- Token texts beside ICU MessageFormat -----------------------------------------------

struct TokenText
{
    const char* ours;
    const char* icu;
};
constexpr TokenText kTexts[] = {
    {"Hello {0.String}!", "Hello {0}!"},
    {"{0.String} has {1.Number} coins", "{0} has {1,number} coins"},
    {"{0.String} earned {1.Number} points on {2.String}", "{0} earned {1,number} points on {2}"},
};

Pallo::Localization::LocalizationService* Service()
{
    static Pallo::Localization::LocalizationService* service = [] {
        Pallo::Localization::LocalizationService::Create();
        auto* created = Pallo::Localization::LocalizationService::GetInstance();
        created->InitLanguage(U"en-us");
        return created;
    }();
    return service;
}

void BM_TokenText(benchmark::State& state)
{
    const TokenText& text = kTexts[state.range(0)];
    Pallo::Localization::StringTokenData name("Ann");
    Pallo::Localization::NumberTokenData number(12345);
    Pallo::Localization::StringTokenData place("the fair");
    Pallo::Localization::TokenMap map;
    map.SetToken(0, &name);
    map.SetToken(1, &number);
    map.SetToken(2, &place);
    std::string out;
    for (auto _ : state) {
        out.clear();
        Service()->FormatString(text.ours, out, &map, 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_TokenText)->DenseRange(0, 2);

void BM_IcuMessageFormat(benchmark::State& state)
{
    const TokenText& text = kTexts[state.range(0)];
    UErrorCode status = U_ZERO_ERROR;
    icu::MessageFormat format(icu::UnicodeString::fromUTF8(text.icu), icu::Locale("en_US"), status);
    const icu::Formattable arguments[] = {icu::Formattable("Ann"), icu::Formattable(12345.0),
                                          icu::Formattable("the fair")};
    icu::UnicodeString out;
    std::string utf8;
    for (auto _ : state) {
        out.remove();
        icu::FieldPosition position;
        format.format(arguments, 3, out, position, status);
        utf8.clear();
        out.toUTF8String(utf8); // the game's texts are UTF-8 too
        benchmark::DoNotOptimize(utf8.data());
    }
}
BENCHMARK(BM_IcuMessageFormat)->DenseRange(0, 2);

} // namespace

BENCHMARK_MAIN();
