// Start-up options of the host stand-ins: command line first, environment for the rest.
#include "foundation/HostOptions.h"

#include "foundation/String.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace host::foundation {

namespace {

bool SplitPair(std::string_view text, std::pair<std::string, std::string>* out)
{
    size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return false;
    }
    *out = {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
    return true;
}

} // namespace

const char* HostOptionsUsage()
{
    return "  --host-data=DIR         per-user data folder (else $ZQ_HOST_DATA, else $XDG_DATA_HOME/pallo,\n"
           "                          else ~/.local/share/pallo); one running copy per folder\n"
           "  --host-published=DIR    the bundle's published tree\n"
           "  --host-profile=FILE     device profile settings file (at most 1 MiB)\n"
           "  --host-set=KEY=VALUE    one device profile setting (after the file; later wins)\n"
           "  --host-info=KEY=VALUE   one bundle information value (CFBundleVersion, ...)\n"
           "  --host-headless         no visible window ($ZQ_HEADLESS=1 too)\n"
           "  --host-unpaced          display links fire back to back\n"
           "  --host-launch-url=URL   launch as if opened with URL\n"
           "  --host-launch-source=ID the application that opened the launch URL\n"
           "  --host-launch-remote-notification=FILE\n"
           "                          launch by a remote notification: an XML property list (at most\n"
           "                          1 MiB) whose root dictionary is the payload\n"
           "  --host-launch-local-notification=NAME\n"
           "                          launch by a local notification whose user info names NAME\n";
}

bool ParseHostOptions(int argc, const char* const* argv, HostOptions* out, std::string* error)
{
    HostOptions options;
    bool dataGiven = false;
    bool headlessGiven = false;
    auto fail = [&](const std::string& message) {
        if (error) {
            *error = ToPrintable(message); // quotes the command line
        }
        return false;
    };
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        if (i == 0 || !arg.starts_with("--host-")) {
            options.arguments.emplace_back(arg);
            continue;
        }
        size_t equals = arg.find('=');
        std::string_view name = arg.substr(0, equals);
        std::string_view value = equals == std::string_view::npos ? std::string_view() : arg.substr(equals + 1);
        bool hasValue = equals != std::string_view::npos;
        if (name == "--host-headless" || name == "--host-unpaced") {
            if (hasValue) {
                return fail(std::string(name) + " takes no value");
            }
            (name == "--host-headless" ? options.headless : options.unpaced) = true;
            headlessGiven |= name == "--host-headless";
            continue;
        }
        static constexpr std::string_view kValued[] = {"--host-data",
                                                       "--host-published",
                                                       "--host-profile",
                                                       "--host-set",
                                                       "--host-info",
                                                       "--host-launch-url",
                                                       "--host-launch-source",
                                                       "--host-launch-remote-notification",
                                                       "--host-launch-local-notification"};
        if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued)) {
            return fail("unknown option " + std::string(name));
        }
        if (!hasValue || value.empty()) {
            return fail(std::string(name) + " needs a value (" + std::string(name) + "=...)");
        }
        if (name == "--host-data") {
            options.dataRoot = value;
            dataGiven = true;
        } else if (name == "--host-published") {
            options.publishedPath = value;
        } else if (name == "--host-profile") {
            options.profilePath = value;
        } else if (name == "--host-set" || name == "--host-info") {
            std::pair<std::string, std::string> pair;
            if (!SplitPair(value, &pair)) {
                return fail(std::string(name) + " expects KEY=VALUE, got \"" + std::string(value) + "\"");
            }
            (name == "--host-set" ? options.profileSettings : options.infoSettings).push_back(std::move(pair));
        } else if (name == "--host-launch-url") {
            options.launchURL = value;
        } else if (name == "--host-launch-source") {
            options.launchSourceApplication = value;
        } else if (name == "--host-launch-remote-notification") {
            options.launchRemoteNotificationPath = value;
        } else if (name == "--host-launch-local-notification") {
            options.launchLocalNotificationName = value;
        }
    }
    if (!dataGiven) {
        if (const char* env = std::getenv("ZQ_HOST_DATA"); env && *env) {
            options.dataRoot = env;
        }
    }
    if (!headlessGiven) {
        const char* env = std::getenv("ZQ_HEADLESS");
        options.headless = env && *env && std::strcmp(env, "0") != 0;
    }
    *out = std::move(options);
    return true;
}

} // namespace host::foundation
