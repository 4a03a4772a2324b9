// The accelerometer over the host's motion manager: the sample ring, its resizing and the orientation rotation.
#include "zq/Accelerometer.h"

#include "zq/ThreadLock.h"

#include "uikit/Application.h"
#include "uikit/MotionManager.h"
#include "uikit/Window.h"

#include <atomic>
#include <vector>

// Invariants of the sample ring: it has capacity + 1 slots, so one slot always stays free and a
// full ring differs from an empty one; count samples lie from the read position onwards,
// wrapping; the write position is the slot after the newest. gHistoryLock guards the ring and the
// last timestamp.

namespace zq {

namespace {

struct History
{
    std::vector<AccelerometerSample> slots = std::vector<AccelerometerSample>(1);
    size_t read = 0;
    size_t write = 0;
    size_t count = 0;
    double lastTimestamp = 0.0;
};

ThreadLock gHistoryLock;
History gHistory;
std::atomic<int> gOrientation{0};

} // namespace

IAccelerometer* IAccelerometer::Get()
{
    return &AccelerometerIPhone::GetInstance();
}

AccelerometerIPhone& AccelerometerIPhone::GetInstance()
{
    static AccelerometerIPhone sInstance;
    return sInstance;
}

void AccelerometerIPhone::UpdateOrientation()
{
    host::uikit::Application* app = host::uikit::Application::Shared();
    if (app == nullptr) {
        return;
    }
    app->GetMainRunLoop().PerformAndWait([app] {
        int orientation = static_cast<int>(app->GetStatusBarOrientation());
        if (host::uikit::Window* window = app->GetKeyWindow()) {
            if (const auto& controller = window->GetRootViewController()) {
                orientation = static_cast<int>(controller->GetInterfaceOrientation());
            }
        }
        gOrientation.store(orientation, std::memory_order_relaxed);
    });
}

int AccelerometerIPhone::GetInterfaceOrientation() const
{
    return gOrientation.load(std::memory_order_relaxed);
}

void AccelerometerIPhone::SetUpdateFrequency(float frequency)
{
    host::uikit::MotionManager& manager = host::uikit::MotionManager::Shared();
    if (frequency == 0.0f) {
        mEnabled = false;
        manager.StopAccelerometerUpdates();
        return;
    }
    mEnabled = true;
    manager.SetAccelerometerUpdateInterval(1.0 / static_cast<double>(frequency));
    manager.StartAccelerometerUpdates([this](const host::uikit::AccelerometerData& data, const std::string* error) {
        if (error == nullptr) {
            PushSample(data.timestamp, data.x, data.y, data.z);
        }
    });
}

float AccelerometerIPhone::GetUpdateFrequency()
{
    if (!mEnabled) {
        return 0.0f;
    }
    return static_cast<float>(1.0 / host::uikit::MotionManager::Shared().GetAccelerometerUpdateInterval());
}

void AccelerometerIPhone::PushSample(double timestamp, double x, double y, double z)
{
    gHistoryLock.Lock();
    History& h = gHistory;
    const double previous = h.lastTimestamp != 0.0 ? h.lastTimestamp : timestamp;
    const double delta = (timestamp - previous) * 1000.0;
    AccelerometerSample sample;
    sample.timeDeltaMs = delta > 0.0 ? (delta < 2147483647.0 ? static_cast<int32_t>(delta) : INT32_MAX) : 0;
    sample.acceleration[0] = static_cast<float>(x);
    sample.acceleration[1] = static_cast<float>(y);
    sample.acceleration[2] = static_cast<float>(z);
    sample.acceleration[3] = 1.0f;
    h.slots[h.write] = sample;
    h.write = (h.write + 1) % h.slots.size();
    if (h.write == h.read) {
        // Full (or no capacity at all): the oldest sample goes.
        h.read = (h.read + 1) % h.slots.size();
    } else {
        ++h.count;
    }
    h.lastTimestamp = timestamp;
    gHistoryLock.Unlock();
}

void AccelerometerIPhone::SetHistorySize(int32_t capacity)
{
    const size_t n = capacity > 0 ? static_cast<size_t>(capacity) : 0;
    gHistoryLock.Lock();
    History& h = gHistory;
    if (h.slots.size() != n + 1) {
        std::vector<AccelerometerSample> slots(n + 1);
        size_t read = h.read;
        if (h.count > n) {
            read = (read + (h.count - n)) % h.slots.size();
            h.count = n;
        }
        for (size_t i = 0; i < h.count; ++i) {
            slots[i] = h.slots[(read + i) % h.slots.size()];
        }
        h.slots.swap(slots);
        h.read = 0;
        h.write = h.count;
    }
    gHistoryLock.Unlock();
}

uint32_t AccelerometerIPhone::ReadSamples(uint32_t count, AccelerometerSample* destination)
{
    if (destination == nullptr) {
        return 0;
    }
    const int orientation = gOrientation.load(std::memory_order_relaxed);
    gHistoryLock.Lock();
    History& h = gHistory;
    uint32_t moved = 0;
    while (moved < count && h.count > 0) {
        const AccelerometerSample& in = h.slots[h.read];
        AccelerometerSample& out = destination[moved++];
        const float x = in.acceleration[0];
        const float y = in.acceleration[1];
        out.timeDeltaMs = in.timeDeltaMs;
        switch (orientation) {
        case 2:
            out.acceleration[0] = -x;
            out.acceleration[1] = -y;
            break;
        case 3:
            out.acceleration[0] = -y;
            out.acceleration[1] = x;
            break;
        case 4:
            out.acceleration[0] = y;
            out.acceleration[1] = -x;
            break;
        default:
            out.acceleration[0] = x;
            out.acceleration[1] = y;
            break;
        }
        out.acceleration[2] = in.acceleration[2];
        out.acceleration[3] = 1.0f;
        h.read = (h.read + 1) % h.slots.size();
        --h.count;
    }
    gHistoryLock.Unlock();
    return moved;
}

} // namespace zq
