// The application bundle: linking the published tree and answering resource and information queries.
#include "foundation/Bundle.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace host::foundation {

bool Bundle::Configure(const std::string& resourcePath, const std::string& publishedPath,
                       const std::map<std::string, std::string>& info, std::string* error)
{
    mResourcePath = resourcePath;
    mInfo = {{"CFBundleIdentifier", "pallo.host"},
             {"CFBundleVersion", "1.0"},
             {"CFBundleShortVersionString", "1.0"},
             {"CFBundleDisplayName", "Pallo"},
             {"CFBundleName", "Pallo"}};
    for (const auto& [key, value] : info) {
        mInfo[key] = value;
    }
    if (publishedPath.empty()) {
        return true;
    }
    auto fail = [&](const std::string& message) {
        if (error) {
            *error = message;
        }
        return false;
    };
    char resolved[PATH_MAX];
    if (!realpath(publishedPath.c_str(), resolved)) {
        return fail(publishedPath + ": " + std::strerror(errno));
    }
    struct stat st
    {
    };
    if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return fail(publishedPath + ": not a folder");
    }
    std::string link = mResourcePath + "/published";
    char current[PATH_MAX];
    ssize_t n = readlink(link.c_str(), current, sizeof(current) - 1);
    if (n >= 0 && std::string(current, static_cast<size_t>(n)) == resolved) {
        return true;
    }
    if (n < 0 && errno != ENOENT) {
        return fail(link + " exists and is not a link to the published tree");
    }
    std::string temporary = link + ".tmp-" + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(resolved, temporary.c_str()) != 0) {
        return fail(temporary + ": " + std::strerror(errno));
    }
    if (rename(temporary.c_str(), link.c_str()) != 0) {
        int saved = errno;
        unlink(temporary.c_str());
        return fail(link + ": " + std::strerror(saved));
    }
    return true;
}

std::string Bundle::GetInfoString(const std::string& key) const
{
    auto it = mInfo.find(key);
    return it == mInfo.end() ? std::string() : it->second;
}

std::string Bundle::PathForResource(const std::string& name, const std::string& type) const
{
    if (name.empty() || name.find("..") != std::string::npos) {
        return {};
    }
    std::string path = mResourcePath + "/" + name + (type.empty() ? "" : "." + type);
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 ? path : std::string();
}

} // namespace host::foundation
