// The current device: facts gathered once from the profile, uname and the environment.
#include "uikit/Device.h"

#include "foundation/ProcessInfo.h"

namespace host::uikit {

Device::Device(const foundation::Environment& environment)
    : mProfile(environment.GetProfile()), mName(foundation::GetDeviceName(mProfile)),
      mVendorId(environment.GetVendorIdentifier()), mMachine(foundation::GetMachine(mProfile))
{}

double Device::GetFoundationVersionNumber() const
{
    return foundation::GetFoundationVersionNumber(mProfile.systemVersion);
}

} // namespace host::uikit
