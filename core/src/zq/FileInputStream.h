// An input stream over a C library file handle opened by the POSIX file system.
#pragma once

#include "zq/IInputStream.h"

#include <cstdio>

namespace zq {

// Owns the handle and closes it on destruction. The size is the file's length when it was
// opened, kept whole: cut to 32 bits, a file of 2 GiB or more would report a negative size
// and read as empty. The end of the file and read errors both show as a short count;
// HasError stays false. One thread at a time.
class FileInputStream : public IInputStream
{
public:
    FileInputStream(std::FILE* file, int64_t size) : mpFile(file), mSize(size) {}
    ~FileInputStream() override;
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;

    int64_t GetSize() override { return mSize; }
    uint64_t Read(void* destination, uint64_t n) override;
    int64_t Tell() override;
    void Seek(int64_t offset, int whence) override;

private:
    std::FILE* mpFile;
    int64_t mSize;
};

} // namespace zq
