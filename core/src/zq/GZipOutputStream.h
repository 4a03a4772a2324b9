// An output stream that deflates its bytes into one gzip member written to another output stream.
#pragma once

#include "zq/IOutputStream.h"

#include <cstdint>

struct z_stream_s;

namespace zq {

// Borrows its target: the caller keeps it alive for the gzip stream's whole life, and the
// gzip stream never closes it except through Close. zlib's default level, memory level 8,
// the default strategy. Compressed output may stay inside zlib between writes; Flush,
// Close or destruction finish the member (header, data, CRC-32 and length trailer), after
// which further writes are refused (they return 0). It cannot seek. One thread at a time.
class GZipOutputStream : public IOutputStream
{
public:
    // Compressed bytes go to the target `bufferSize` at a time (0 means 4096).
    GZipOutputStream(IOutputStream* target, uint32_t bufferSize);
    // Finishes the member when that has not been done; leaves the target open.
    ~GZipOutputStream() override;
    GZipOutputStream(const GZipOutputStream&) = delete;
    GZipOutputStream& operator=(const GZipOutputStream&) = delete;

    // Returns the compressed bytes the target took during this call, not the input taken.
    uint64_t Write(const void* source, uint64_t n) override;
    // Finishes the member.
    void Flush() override;
    // Finishes the member and closes the target.
    void Close() override;
    bool IsClosed() override;
    int64_t Tell() override { return -1; }
    // A programming error: stops the process.
    [[noreturn]] void Seek(int64_t offset, int whence) override;
    // The target's failures, and a compressor that failed or refused bytes.
    bool HasError() override;

private:
    uint64_t Drain();
    void Finish();

    IOutputStream* mpTarget;
    z_stream_s* mpZlib;
    uint8_t* mpBuffer;
    uint32_t mBufferSize;
    bool mFinished = false;
    bool mFailed = false;
};

} // namespace zq
