// The application's folders: creation under the data root, free space and the backup flag.
#include "foundation/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace host::foundation {

bool MakeFolders(const std::string& path, unsigned mode, std::string* error)
{
    if (path.empty()) {
        if (error) {
            *error = "empty folder path";
        }
        return false;
    }
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty() || partial == "/") {
            continue;
        }
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
            if (error) {
                *error = partial + ": " + std::strerror(errno);
            }
            return false;
        }
    }
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) {
            *error = path + ": not a folder";
        }
        return false;
    }
    return true;
}

std::string Folders::DefaultRoot()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        return std::string(xdg) + "/pallo";
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return std::string(home) + "/.local/share/pallo";
    }
    return {};
}

bool Folders::Create(const std::string& root, std::string* error)
{
    std::string base = root;
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    mRoot = base;
    mDocuments = base + "/Documents";
    mCaches = base + "/Library/Caches";
    mPreferences = base + "/Library/Preferences";
    mTemporary = base + "/tmp";
    mBundle = base + "/Bundle";
    for (const std::string* path : {&mDocuments, &mCaches, &mPreferences, &mTemporary, &mBundle}) {
        if (!MakeFolders(*path, 0700, error)) {
            return false;
        }
    }
    return true;
}

std::optional<uint64_t> Folders::GetFreeBytes(const std::string& path)
{
    struct statvfs st
    {
    };
    if (statvfs(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

bool Folders::SetExcludedFromBackup(const std::string& path, bool excluded, std::string* error)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0) {
        if (error) {
            *error = path + ": " + std::strerror(errno);
        }
        return false;
    }
    if (excluded) {
        mExcluded.insert(path);
    } else {
        mExcluded.erase(path);
    }
    return true;
}

bool Folders::IsExcludedFromBackup(const std::string& path) const
{
    return mExcluded.count(path) != 0;
}

} // namespace host::foundation

#include <fcntl.h>
#include <unistd.h>

namespace host::foundation {

bool WriteFileAtomically(const std::string& path, const std::string& data, std::string* error)
{
    std::string temporary = path + ".tmp-" + std::to_string(getpid());
    auto fail = [&](const std::string& where) {
        if (error) {
            *error = where + ": " + std::strerror(errno);
        }
        unlink(temporary.c_str());
        return false;
    };
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fail(temporary);
    }
    size_t written = 0;
    while (written < data.size()) {
        ssize_t n = write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int saved = errno;
            close(fd);
            errno = saved;
            return fail(temporary);
        }
        written += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return fail(temporary);
    }
    if (close(fd) != 0) {
        return fail(temporary);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        return fail(path);
    }
    return true;
}

bool ReadFile(const std::string& path, std::string* out, std::string* error)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) {
            *error = path + ": " + std::strerror(errno);
        }
        return false;
    }
    std::string data;
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            if (error) {
                *error = path + ": " + std::strerror(errno);
            }
            close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    *out = std::move(data);
    return true;
}

} // namespace host::foundation
