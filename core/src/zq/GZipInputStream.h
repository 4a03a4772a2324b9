// An input stream that inflates one gzip member read from another input stream.
#pragma once

#include "zq/IInputStream.h"

#include <cstdint>

struct z_stream_s;

namespace zq {

// Borrows its source: the caller keeps it alive for the gzip stream's whole life (both
// are usually local objects of one load). Only gzip data is accepted, not a zlib wrapper
// or raw deflate. Reading stops at the end of the first member: bytes after it (another
// member, trailing data) are never delivered, and reads return 0 without an error.
// Corrupt or truncated data delivers what inflated cleanly, then sets the error flag,
// with GetErrorText saying why. A read that delivers the member's last byte also checks
// its trailer, so a caller that asks for exactly the member's length sees a wrong CRC-32
// or length, or a cut trailer, in that read's HasError and IsFinished. It cannot seek.
// One thread at a time.
class GZipInputStream : public IInputStream
{
public:
    // `bufferSize` bytes are read from the source at a time (0 means 4096).
    GZipInputStream(IInputStream* source, uint32_t bufferSize);
    ~GZipInputStream() override;
    GZipInputStream(const GZipInputStream&) = delete;
    GZipInputStream& operator=(const GZipInputStream&) = delete;

    int64_t GetSize() override { return -1; }
    bool HasError() override { return mError; }
    uint64_t Read(void* destination, uint64_t n) override;
    int64_t Tell() override { return -1; }
    // A programming error: stops the process (so ComputeMD5Base64 must not be used).
    [[noreturn]] void Seek(int64_t offset, int whence) override;

    // Why the stream failed, or null while it has not.
    const char* GetErrorText() const { return mError ? mpErrorText : nullptr; }
    // True once the whole member (with a matching CRC-32 and length) has been read.
    bool IsFinished() const { return mFinished; }

private:
    void Fail(const char* text);
    // The source ran out (or failed) before the member ended.
    void FailShort();
    // Refills zlib's input from the source when it is empty (`sourceDry` tells whether the
    // source gave nothing), then inflates into the output zlib points at.
    int Inflate(bool& sourceDry);
    // After a read filled its destination: goes on through the member as far as no output
    // room is needed, finishing it when only its end was left.
    void SettleAfterFullRead();

    IInputStream* mpSource;
    z_stream_s* mpZlib;
    bool mError = false;
    bool mFinished = false;
    const char* mpErrorText = nullptr;
    uint8_t* mpBuffer;
    uint32_t mBufferSize;
};

} // namespace zq
