// The debug graph window's subscription.
#include "zq/debug/DebugGraph.h"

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
