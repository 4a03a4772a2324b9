// The engine's read-side byte stream interface and the growable byte vector it fills.
#pragma once

#include "zq/QuarroSTLAllocator.h"
#include "zq/RefCounted.h"
#include "zq/StringRange.h"

#include <cstdint>
#include <vector>

namespace zq {

// Growable bytes from the engine container allocator; growing fills the new bytes with zero.
using ByteVector = std::vector<uint8_t, StdAllocator<uint8_t>>;

// Seek origins, with the C library's values. Any other value leaves the position alone.
enum SeekWhence : int
{
    kSeekSet = 0,
    kSeekCur = 1,
    kSeekEnd = 2,
};

// A reference-counted source of bytes. Sizes and positions are signed 64-bit, -1 when the
// stream cannot tell. Nothing throws: the end of the data and failures both show as a
// short count, and HasError tells them apart on streams that can fail. A stream is used
// by one thread at a time.
class IInputStream : public RefCounted
{
public:
    ~IInputStream() override = default;

    // Total length in bytes, or -1.
    virtual int64_t GetSize() = 0;
    // True once the stream has failed; stays true.
    virtual bool HasError() { return false; }
    // Copies up to n bytes and advances by the count returned; 0 at the end or on failure.
    virtual uint64_t Read(void* destination, uint64_t n) = 0;
    // The rest of the stream.
    virtual ByteVector ReadAll();
    // Replaces `bytes` with the rest of the stream. With a known size and position it sizes
    // the vector once; otherwise it reads in chunks growing by 11/8 per read. The vector
    // ends at the last byte actually read.
    virtual void ReadAll(ByteVector& bytes);
    // Current position, or -1.
    virtual int64_t Tell() = 0;
    virtual void Seek(int64_t offset, int whence) = 0;
    // The next n bytes in place, advancing past them; null when the stream cannot expose
    // its bytes or fewer than n remain.
    virtual const uint8_t* GetDirectPointer(uint32_t n);
    // Base64 text of the MD5 digest of the whole stream, read from the start; leaves the
    // stream at its start. Only for streams that can seek.
    virtual String ComputeMD5Base64();
};

} // namespace zq
