// File output stream: thin checks around fwrite, fflush, fclose, ftell and fseek.
#include "zq/FileOutputStream.h"

#include <sys/types.h>

namespace zq {

FileOutputStream::~FileOutputStream()
{
    Close();
}

uint64_t FileOutputStream::Write(const void* source, uint64_t n)
{
    if (!mpFile) {
        // Closed: nothing can be handed on.
        mError = mError || n > 0;
        return 0;
    }
    const size_t written = std::fwrite(source, 1, static_cast<size_t>(n), mpFile);
    if (written < n) {
        mError = true;
    }
    return written;
}

void FileOutputStream::Flush()
{
    // A closed stream has nothing buffered (and fflush(null) would flush every stream).
    if (mpFile && std::fflush(mpFile) != 0) {
        mError = true;
    }
}

void FileOutputStream::Close()
{
    if (!mpFile) {
        return;
    }
    if (std::fclose(mpFile) != 0) {
        mError = true;
    }
    mpFile = nullptr;
}

int64_t FileOutputStream::Tell()
{
    const int64_t position = mpFile ? static_cast<int64_t>(ftello(mpFile)) : -1;
    if (position == -1) {
        mError = true;
    }
    return position;
}

void FileOutputStream::Seek(int64_t offset, int whence)
{
    if (!mpFile || fseeko(mpFile, static_cast<off_t>(offset), whence) != 0) {
        mError = true;
    }
}

} // namespace zq
