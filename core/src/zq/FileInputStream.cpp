// File input stream: fread, ftell and fseek over an owned handle.
#include "zq/FileInputStream.h"

#include <sys/types.h>

namespace zq {

FileInputStream::~FileInputStream()
{
    if (mpFile) {
        std::fclose(mpFile);
    }
}

uint64_t FileInputStream::Read(void* destination, uint64_t n)
{
    if (!mpFile || n == 0) {
        return 0;
    }
    return std::fread(destination, 1, static_cast<size_t>(n), mpFile);
}

int64_t FileInputStream::Tell()
{
    return mpFile ? static_cast<int64_t>(ftello(mpFile)) : -1;
}

void FileInputStream::Seek(int64_t offset, int whence)
{
    if (mpFile && whence >= kSeekSet && whence <= kSeekEnd) {
        fseeko(mpFile, static_cast<off_t>(offset), whence);
    }
}

} // namespace zq
