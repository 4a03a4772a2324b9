// The current device: idiom, system name and version, model, name, vendor id, orientation and battery monitoring.
#pragma once

#include "foundation/Environment.h"

#include <string>

namespace host::uikit {

// Facts come from the environment's device profile, uname and the data folder. Getters are safe
// from any thread; the two monitoring switches are main-thread state the host only records.
class Device
{
public:
    explicit Device(const foundation::Environment& environment);

    foundation::UserInterfaceIdiom GetUserInterfaceIdiom() const { return mProfile.idiom; }
    const std::string& GetSystemName() const { return mProfile.systemName; }
    const std::string& GetSystemVersion() const { return mProfile.systemVersion; }
    const std::string& GetModel() const { return mProfile.model; }
    const std::string& GetName() const { return mName; }
    const std::string& GetIdentifierForVendor() const { return mVendorId; }
    // "hw.machine".
    const std::string& GetMachine() const { return mMachine; }
    double GetFoundationVersionNumber() const;

    void BeginGeneratingDeviceOrientationNotifications() { mOrientationNotifications = true; }
    bool IsGeneratingDeviceOrientationNotifications() const { return mOrientationNotifications; }
    void SetBatteryMonitoringEnabled(bool enabled) { mBatteryMonitoring = enabled; }
    bool IsBatteryMonitoringEnabled() const { return mBatteryMonitoring; }

private:
    foundation::DeviceProfile mProfile;
    std::string mName;
    std::string mVendorId;
    std::string mMachine;
    bool mOrientationNotifications = false;
    bool mBatteryMonitoring = false;
};

} // namespace host::uikit
