// Start-up options of the host stand-ins, taken from the command line and the environment.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace host::foundation {

// Options the host consumes; every other argument is kept, in order, for the program's own
// command line (the program path first).
//   --host-data=DIR         per-user data folder (else $ZQ_HOST_DATA, else $XDG_DATA_HOME/pallo,
//                           else ~/.local/share/pallo)
//   --host-published=DIR    the bundle's "published" tree
//   --host-profile=FILE     device profile settings file
//   --host-set=KEY=VALUE    one device profile setting (after the file; later wins)
//   --host-info=KEY=VALUE   one bundle information value (CFBundleVersion, ...)
//   --host-headless         no visible window: SDL's offscreen video driver ($ZQ_HEADLESS=1 too)
//   --host-unpaced          display links fire back to back instead of every other vsync
//   --host-launch-url=URL   launch as if opened with URL
//   --host-launch-source=ID the application that opened the launch URL
//   --host-launch-remote-notification=FILE
//                           launch by a remote notification: FILE is an XML property list whose
//                           root dictionary is the payload
//   --host-launch-local-notification=NAME
//                           launch by a local notification whose user info names NAME
struct HostOptions
{
    std::string dataRoot;
    std::string publishedPath;
    std::string profilePath;
    std::vector<std::pair<std::string, std::string>> profileSettings;
    std::vector<std::pair<std::string, std::string>> infoSettings;
    bool headless = false;
    bool unpaced = false;
    std::string launchURL;
    std::string launchSourceApplication;
    std::string launchRemoteNotificationPath;
    std::string launchLocalNotificationName;
    std::vector<std::string> arguments;
};

// The options above as lines of a program's usage text, each ending in a newline.
const char* HostOptionsUsage();

// Parses argv (argv[0] is the program path). Failure: false with a message naming the option
// (an unknown --host- option, a missing value, a KEY=VALUE without '='); nothing is guessed.
// Reads ZQ_HOST_DATA and ZQ_HEADLESS from the environment for what the command line leaves unset.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions* out, std::string* error);

} // namespace host::foundation
