// The motion manager's accelerometer: no sensor on the host, so it reports nothing or the readings a test injects.
#pragma once

#include <functional>
#include <mutex>
#include <string>

namespace host::uikit {

struct AccelerometerData
{
    double timestamp = 0.0;           // seconds
    double x = 0.0, y = 0.0, z = 0.0; // standard gravity
};

// The handler receives a reading, or an error text (then the reading is meaningless). Readings
// are delivered on the injecting thread, which stands for the update queue; only while updates
// run. Every method is safe from any thread (mLock guards the state; the handler runs outside it).
class MotionManager
{
public:
    using Handler = std::function<void(const AccelerometerData&, const std::string* error)>;

    static MotionManager& Shared();

    void SetAccelerometerUpdateInterval(double seconds);
    double GetAccelerometerUpdateInterval() const;
    void StartAccelerometerUpdates(Handler handler);
    void StopAccelerometerUpdates();
    bool IsAccelerometerActive() const;

    // Test API. Returns whether a handler received it (false while stopped).
    bool InjectAccelerometerData(const AccelerometerData& data);
    bool InjectAccelerometerError(const std::string& error);

private:
    mutable std::mutex mLock;
    double mInterval = 0.01;
    bool mActive = false;
    Handler mHandler;
};

} // namespace host::uikit
