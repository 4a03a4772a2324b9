// The host's process environment: options, device profile, folders, bundle, user defaults and vendor id in one place.
#pragma once

#include "foundation/Bundle.h"
#include "foundation/DeviceProfile.h"
#include "foundation/Folders.h"
#include "foundation/HostOptions.h"
#include "foundation/UserDefaults.h"

#include <memory>
#include <string>
#include <vector>

namespace host::foundation {

// Made once at start-up (tests make one per test over a temporary data folder). The newest
// living environment is Current; destroying it clears Current. Create and destruction on the main
// thread; the getters are safe from any thread afterwards.
class Environment
{
public:
    // Loads the profile file and settings, creates the folders under the data root and locks it,
    // configures the bundle, loads the standard user defaults and the vendor id. Failure: null with
    // a message naming what failed (bad profile, no data root, unwritable folder, a data root in use
    // by another process, published tree missing).
    static std::unique_ptr<Environment> Create(const HostOptions& options, std::string* error);

    static Environment* Current();

    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    const HostOptions& GetOptions() const { return mOptions; }
    const DeviceProfile& GetProfile() const { return mProfile; }
    const Folders& GetFolders() const { return mFolders; }
    Folders& GetFolders() { return mFolders; }
    const Bundle& GetBundle() const { return mBundle; }
    UserDefaults& GetStandardUserDefaults() { return *mDefaults; }

    // The program's own arguments (host options removed), program path first.
    const std::vector<std::string>& GetArguments() const { return mOptions.arguments; }

    // The vendor identifier: the profile's, else a UUID kept in the data folder so it stays
    // the same across runs.
    const std::string& GetVendorIdentifier() const { return mVendorId; }

private:
    Environment() = default;

    HostOptions mOptions;
    DeviceProfile mProfile;
    Folders mFolders;
    FolderLock mDataLock; // held while the environment lives
    Bundle mBundle;
    std::unique_ptr<UserDefaults> mDefaults;
    std::string mVendorId;
    Environment* mpPrevious = nullptr;
};

} // namespace host::foundation
