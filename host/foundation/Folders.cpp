// The application's folders: creation under the data root, free space and the backup flag.
#include "foundation/Folders.h"

#include "foundation/String.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

FolderLock::~FolderLock()
{
    Release();
}

void FolderLock::Release()
{
    if (mFd >= 0) {
        close(mFd); // drops the lock
        mFd = -1;
    }
}

bool FolderLock::Acquire(const std::string& folder, std::string* error)
{
    Release();
    const std::string path = folder + "/.lock";
    auto fail = [&](const std::string& message) {
        if (error) {
            *error = ToPrintable(message);
        }
        return false;
    };
    // O_NOFOLLOW: a link planted in the folder must not make us create or truncate its target.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return fail(path + ": " + std::strerror(errno));
    }
    int result;
    while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        const int saved = errno;
        char text[24] = {};
        const ssize_t n = pread(fd, text, sizeof(text) - 1, 0);
        close(fd);
        if (saved != EWOULDBLOCK) {
            return fail(path + ": " + std::strerror(saved));
        }
        long long owner = 0;
        std::string who = "another process";
        if (n > 0 && std::sscanf(text, "%lld", &owner) == 1 && owner > 0) {
            who += " (pid " + std::to_string(owner) + ")";
        }
        return fail(folder + " is in use by " + who + "; give each running copy its own data folder");
    }
    // The id is only for the message above; the lock itself is what counts.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // Still locked; the next process's message just cannot name us.
    }
    mFd = fd;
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
    std::lock_guard<std::mutex> guard(mExcludedLock);
    if (excluded) {
        mExcluded.insert(path);
    } else {
        mExcluded.erase(path);
    }
    return true;
}

bool Folders::IsExcludedFromBackup(const std::string& path) const
{
    std::lock_guard<std::mutex> guard(mExcludedLock);
    return mExcluded.count(path) != 0;
}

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

bool ReadFile(const std::string& path, std::string* out, std::string* error, size_t maxBytes)
{
    auto fail = [&](const std::string& reason) {
        if (error) {
            *error = ToPrintable(path) + ": " + reason;
        }
        return false;
    };
    // Non-blocking, so opening a pipe with no writer returns at once; the type check below then
    // refuses it. Reads of a regular file ignore the flag.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return fail(std::strerror(errno));
    }
    auto failClosed = [&](const std::string& reason) {
        close(fd);
        return fail(reason);
    };
    struct stat st
    {
    };
    if (fstat(fd, &st) != 0) {
        return failClosed(std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        return failClosed("is a folder, not a file");
    }
    if (!S_ISREG(st.st_mode)) {
        return failClosed("not a regular file");
    }
    auto tooLarge = [&] {
        return maxBytes % (size_t(1) << 20) == 0 ? "larger than " + std::to_string(maxBytes >> 20) + " MiB"
                                                 : "larger than " + std::to_string(maxBytes) + " bytes";
    };
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        return failClosed(tooLarge());
    }
    std::string data;
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return failClosed(std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        // The file may grow while it is read.
        if (static_cast<size_t>(n) > maxBytes - data.size()) {
            return failClosed(tooLarge());
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    *out = std::move(data);
    return true;
}

} // namespace host::foundation
