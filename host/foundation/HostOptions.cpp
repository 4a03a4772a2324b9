// Start-up options of the host stand-ins: command line first, environment for the rest.
#include "foundation/HostOptions.h"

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

bool ParseHostOptions(int argc, const char* const* argv, HostOptions* out, std::string* error)
{
    HostOptions options;
    bool dataGiven = false;
    bool headlessGiven = false;
    auto fail = [&](const std::string& message) {
        if (error) {
            *error = message;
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
        } else {
            return fail("unknown option " + std::string(name));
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
