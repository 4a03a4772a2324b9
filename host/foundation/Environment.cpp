// The host's process environment: start-up of profile, folders, bundle, defaults and vendor id.
#include "foundation/Environment.h"

#include "foundation/Log.h"
#include "foundation/ProcessInfo.h"
#include "foundation/String.h"

#include <atomic>
#include <map>

namespace host::foundation {

namespace {

std::atomic<Environment*> gCurrent{nullptr};

} // namespace

std::unique_ptr<Environment> Environment::Create(const HostOptions& options, std::string* error)
{
    auto fail = [&](const std::string& message) -> std::unique_ptr<Environment> {
        if (error) {
            *error = ToPrintable(message); // quotes paths and file contents
        }
        return nullptr;
    };
    std::unique_ptr<Environment> env(new Environment());
    env->mOptions = options;
    std::string message;
    if (!options.profilePath.empty() && !env->mProfile.LoadFile(options.profilePath, &message)) {
        return fail("device profile " + message);
    }
    for (const auto& [key, value] : options.profileSettings) {
        if (!env->mProfile.Set(key, value, &message)) {
            return fail("device profile setting: " + message);
        }
    }
    std::string root = options.dataRoot.empty() ? Folders::DefaultRoot() : options.dataRoot;
    if (root.empty()) {
        return fail("no data folder: set --host-data, ZQ_HOST_DATA, XDG_DATA_HOME or HOME");
    }
    if (!env->mFolders.Create(root, &message) || !env->mDataLock.Acquire(env->mFolders.GetRoot(), &message)) {
        return fail("data folder: " + message);
    }
    std::map<std::string, std::string> info(options.infoSettings.begin(), options.infoSettings.end());
    if (!env->mBundle.Configure(env->mFolders.GetBundlePath(), options.publishedPath, info, &message)) {
        return fail("bundle: " + message);
    }
    std::string identifier = env->mBundle.GetInfoString("CFBundleIdentifier");
    env->mDefaults =
        std::make_unique<UserDefaults>(env->mFolders.GetPreferencesPath() + "/" + identifier + ".defaults");
    if (!env->mDefaults->Load(&message)) {
        return fail("user defaults: " + message);
    }
    env->mVendorId = env->mProfile.vendorId;
    if (env->mVendorId.empty()) {
        std::string path = env->mFolders.GetPreferencesPath() + "/vendor-id";
        std::string stored;
        if (ReadFile(path, &stored, nullptr) && stored.size() >= 36) {
            env->mVendorId = stored.substr(0, 36);
        } else {
            env->mVendorId = MakeUUID();
            if (!WriteFileAtomically(path, env->mVendorId + "\n", &message)) {
                Logf("vendor id not kept: %s", message.c_str());
            }
        }
    }
    env->mpPrevious = gCurrent.exchange(env.get());
    return env;
}

Environment* Environment::Current()
{
    return gCurrent.load();
}

Environment::~Environment()
{
    Environment* self = this;
    gCurrent.compare_exchange_strong(self, mpPrevious);
}

} // namespace host::foundation
