// The accelerometer: readings from the motion service kept in a bounded history, read rotated to the interface
// orientation.
#pragma once

#include <cstdint>

namespace zq {

struct AccelerometerSample
{
    // Milliseconds since the previous reading (0 for the first; never negative).
    int32_t timeDeltaMs = 0;
    // x, y, z in standard gravity; w is 1.
    float acceleration[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

class IAccelerometer
{
public:
    // The platform's accelerometer (never null on this platform; callers test anyway).
    static IAccelerometer* Get();

    virtual ~IAccelerometer() = default;
    // Re-reads the interface orientation on the main thread and waits for it; must not be called
    // on the main thread's run loop from another thread that the main thread waits for.
    virtual void UpdateOrientation() = 0;
    // 0 stops updates; any other frequency (hertz) starts them at that rate.
    virtual void SetUpdateFrequency(float frequency) = 0;
    // The running rate, 0 while stopped.
    virtual float GetUpdateFrequency() = 0;
    // The history's capacity; the newest samples are kept when it shrinks. Negative counts as 0.
    virtual void SetHistorySize(int32_t capacity) = 0;
    // Moves up to count samples, oldest first, into destination; returns how many it moved.
    virtual uint32_t ReadSamples(uint32_t count, AccelerometerSample* destination) = 0;
};

// Over the host's motion manager. Readings arrive on the motion service's thread; the recursive
// history lock serialises them with SetHistorySize and ReadSamples on the consumer's thread.
class AccelerometerIPhone : public IAccelerometer
{
public:
    static AccelerometerIPhone& GetInstance();

    void UpdateOrientation() override;
    void SetUpdateFrequency(float frequency) override;
    float GetUpdateFrequency() override;
    void SetHistorySize(int32_t capacity) override;
    uint32_t ReadSamples(uint32_t count, AccelerometerSample* destination) override;

    // One reading of the motion service (timestamp in seconds).
    void PushSample(double timestamp, double x, double y, double z);
    // The stored interface orientation (1 portrait, 2 upside down, 3 landscape right, 4 left).
    int GetInterfaceOrientation() const;

private:
    AccelerometerIPhone() = default;

    bool mEnabled = false;
};

} // namespace zq
