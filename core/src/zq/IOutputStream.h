// The engine's write-side byte stream interface.
#pragma once

#include "zq/RefCounted.h"

#include <cstdint>

namespace zq {

// A reference-counted sink of bytes. Positions are signed 64-bit, -1 when the stream
// cannot tell; seek origins are those of IInputStream.h (0 start, 1 current, 2 end).
// Nothing throws: a write returns what it accepted and HasError reports any failure of a
// write, flush, close, tell or seek. A stream is used by one thread at a time.
class IOutputStream : public RefCounted
{
public:
    ~IOutputStream() override = default;

    // Returns the number of bytes the stream accepted or handed on.
    virtual uint64_t Write(const void* source, uint64_t n) = 0;
    virtual void Flush() = 0;
    // Ends the stream; closing twice is harmless.
    virtual void Close() = 0;
    virtual bool IsClosed() = 0;
    virtual int64_t Tell() = 0;
    virtual void Seek(int64_t offset, int whence) = 0;
    // True once anything failed; stays true.
    virtual bool HasError() = 0;
};

} // namespace zq
