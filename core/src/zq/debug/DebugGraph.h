// The debug graph window's subscription to the debug GUI's per-frame window event, and the graphs it shows.
#pragma once

#include "zq/RefCounted.h"
#include "zq/stdc/basic_string.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace zq::debug {

class DebugGraph
{
public:
    // Subscribes the window to the debug GUI's window event. The debug GUI does not exist
    // yet, so there is nothing to subscribe to; the call only records that start-up asked.
    static void Init();
    static bool IsInitialised();
};

} // namespace zq::debug

namespace zq::debug::graph {

// Reads each sample of a graph's series (with the graph's running level and deviation after it)
// to shape what is drawn; the two values are the processor's range.
class GraphProcessor : public RefCounted
{
public:
    GraphProcessor(float first, float second) : mFirst(first), mSecond(second) {}
    ~GraphProcessor() override = default;
    float GetFirst() const { return mFirst; }
    float GetSecond() const { return mSecond; }

private:
    float mFirst;
    float mSecond;
};

// The frame-time graph's processor.
class FrametimeGraphProcessor : public GraphProcessor
{
public:
    using GraphProcessor::GraphProcessor;
};

// The y axis as unit steps: each unit name with the factor to the next larger unit.
class GraphYAxisDescriptor : public RefCounted
{
public:
    using Step = std::pair<quarrostl::string, float>;
    explicit GraphYAxisDescriptor(std::vector<Step> steps) : mSteps(std::move(steps)) {}
    const std::vector<Step>& GetSteps() const { return mSteps; }

private:
    std::vector<Step> mSteps;
};

struct GraphSeries
{
    quarrostl::string mName;
    uint32_t mColour = 0;
};

// A named graph of series, registered with the graph list from creation until destruction.
// Series are added on one thread during set-up; the list is guarded by its own lock.
class Graph : public RefCounted
{
public:
    static Ref<Graph> Create(const char* name, const char* title, int32_t capacity);
    ~Graph() override;

    // The series' index (its handle); the colour comes from the graph's palette.
    int32_t AddSeries(const char* name);
    int32_t AddSeriesWithColour(const char* name, uint32_t colour);
    void SetProcessor(Ref<GraphProcessor> processor) { mProcessor = std::move(processor); }
    void SetYAxis(Ref<GraphYAxisDescriptor> axis) { mYAxis = std::move(axis); }

    const quarrostl::string& GetName() const { return mName; }
    const quarrostl::string& GetTitle() const { return mTitle; }
    int32_t GetCapacity() const { return mCapacity; }
    const std::vector<GraphSeries>& GetSeries() const { return mSeries; }
    GraphProcessor* GetProcessor() const { return mProcessor.Get(); }
    GraphYAxisDescriptor* GetYAxis() const { return mYAxis.Get(); }

    // The registered graph of that name (the latest when several share it), or null.
    static Ref<Graph> Find(const char* name);

private:
    Graph(const char* name, const char* title, int32_t capacity);

    quarrostl::string mName;
    quarrostl::string mTitle;
    int32_t mCapacity;
    std::vector<GraphSeries> mSeries;
    Ref<GraphProcessor> mProcessor;
    Ref<GraphYAxisDescriptor> mYAxis;
};

} // namespace zq::debug::graph
