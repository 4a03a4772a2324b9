// An output stream over a C library file handle, recording every failed call in an error flag.
#pragma once

#include "zq/IOutputStream.h"

#include <cstdio>

namespace zq {

// Owns an open handle (the file system opens it) until Close or destruction. Failures do
// not stop it: callers check HasError after writing.
class FileOutputStream : public IOutputStream
{
public:
    explicit FileOutputStream(std::FILE* file) : mpFile(file) {}
    ~FileOutputStream() override;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

    uint64_t Write(const void* source, uint64_t n) override;
    void Flush() override;
    void Close() override;
    bool IsClosed() override { return mpFile == nullptr; }
    int64_t Tell() override;
    void Seek(int64_t offset, int whence) override;
    bool HasError() override { return mError; }

private:
    std::FILE* mpFile;
    bool mError = false;
};

} // namespace zq
