// The process entry: host options, environment, application and delegate, then the run until termination.
#include "zq/AppMain.h"

#include "zq/AppDelegate.h"

#include "foundation/Environment.h"
#include "foundation/HostOptions.h"
#include "foundation/PropertyList.h"
#include "foundation/String.h"
#include "uikit/Application.h"
#include "zq/LocalNotifications.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

namespace zq {

namespace {

// The launch cause the command line asks for. Failure: false with a message.
bool MakeLaunchOptions(const host::foundation::HostOptions& options, host::uikit::LaunchOptions* out,
                       std::string* error)
{
    out->url = options.launchURL;
    out->sourceApplication = options.launchSourceApplication;
    if (!options.launchRemoteNotificationPath.empty()) {
        host::foundation::Value payload;
        if (!host::foundation::ReadPropertyListFile(options.launchRemoteNotificationPath, &payload, error)) {
            *error = "--host-launch-remote-notification: " + *error;
            return false;
        }
        const host::foundation::Dictionary* dictionary = payload.AsDictionary();
        if (!dictionary) {
            *error = "--host-launch-remote-notification: " +
                     host::foundation::ToPrintable(options.launchRemoteNotificationPath) +
                     ": the payload must be a dictionary";
            return false;
        }
        out->remoteNotification = *dictionary;
    }
    if (!options.launchLocalNotificationName.empty()) {
        host::uikit::LocalNotification notification;
        notification.userInfo.Set(LocalNotifications::kNameKey, options.launchLocalNotificationName);
        out->localNotification = std::move(notification);
    }
    return true;
}

// Holds SIGTERM and SIGINT on this thread, and so on every thread it starts, until the host has its
// handlers in place (its signal watcher alone takes them then): a signal during start-up ends in the
// ordered termination instead of killing the process half started. The caller's mask comes back on
// return.
class TerminationSignalsHeld
{
public:
    TerminationSignalsHeld()
    {
        sigset_t termination;
        sigemptyset(&termination);
        sigaddset(&termination, SIGTERM);
        sigaddset(&termination, SIGINT);
        pthread_sigmask(SIG_BLOCK, &termination, &mPrevious);
    }
    ~TerminationSignalsHeld() { pthread_sigmask(SIG_SETMASK, &mPrevious, nullptr); }
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

private:
    sigset_t mPrevious;
};

} // namespace

int AppMain(int argc, char** argv)
{
    const TerminationSignalsHeld held;
    host::foundation::HostOptions options;
    std::string error;
    if (!host::foundation::ParseHostOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    host::uikit::LaunchOptions launch;
    if (!MakeLaunchOptions(options, &launch, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::unique_ptr<host::foundation::Environment> environment = host::foundation::Environment::Create(options, &error);
    if (!environment) {
        std::fprintf(stderr, "host start-up failed: %s\n", error.c_str());
        return 1;
    }
    int status = 0;
    {
        host::uikit::Application application(*environment);
        AppDelegate delegate;
        status = application.Run(delegate, launch);
        // Stopped without the system's termination: terminate, so the engine shuts down.
        application.Terminate();
        application.SetDelegate(nullptr);
    }
    return status;
}

} // namespace zq
