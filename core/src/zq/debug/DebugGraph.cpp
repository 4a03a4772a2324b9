// The debug graph window's subscription and the registered graphs.
#include "zq/debug/DebugGraph.h"

#include <algorithm>

namespace zq::debug {

namespace {
bool gInitialised = false; // main thread
} // namespace

void DebugGraph::Init()
{
    gInitialised = true;
}

bool DebugGraph::IsInitialised()
{
    return gInitialised;
}

} // namespace zq::debug

namespace zq::debug::graph {

namespace {
std::mutex gGraphListMutex;
std::vector<Graph*> gGraphList; // guarded by gGraphListMutex

// Series colours in order of addition (0xAARRGGBB), repeating.
constexpr uint32_t kPalette[] = {0xFF4FC3F7, 0xFFFFB74D, 0xFF81C784, 0xFFE57373,
                                 0xFFBA68C8, 0xFFFFF176, 0xFF90A4AE, 0xFFF06292};
} // namespace

Graph::Graph(const char* name, const char* title, int32_t capacity)
    : mName(name != nullptr ? name : ""), mTitle(title != nullptr ? title : ""), mCapacity(capacity > 0 ? capacity : 0)
{}

Ref<Graph> Graph::Create(const char* name, const char* title, int32_t capacity)
{
    Ref<Graph> graph(new Graph(name, title, capacity));
    std::lock_guard<std::mutex> hold(gGraphListMutex);
    gGraphList.push_back(graph.Get());
    return graph;
}

Graph::~Graph()
{
    std::lock_guard<std::mutex> hold(gGraphListMutex);
    std::erase(gGraphList, this);
}

int32_t Graph::AddSeries(const char* name)
{
    const size_t index = mSeries.size() % (sizeof(kPalette) / sizeof(kPalette[0]));
    return AddSeriesWithColour(name, kPalette[index]);
}

int32_t Graph::AddSeriesWithColour(const char* name, uint32_t colour)
{
    mSeries.push_back({name != nullptr ? name : "", colour});
    return static_cast<int32_t>(mSeries.size()) - 1;
}

Ref<Graph> Graph::Find(const char* name)
{
    std::lock_guard<std::mutex> hold(gGraphListMutex);
    for (auto it = gGraphList.rbegin(); it != gGraphList.rend(); ++it) {
        if ((*it)->GetName() == (name != nullptr ? name : "") && (*it)->TryAddRef()) {
            Ref<Graph> found(*it);
            (*it)->Release();
            return found;
        }
    }
    return nullptr;
}

} // namespace zq::debug::graph
