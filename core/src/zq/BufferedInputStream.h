// An input stream that reads another through a private buffer, for readers that take a few bytes at a time.
#pragma once

#include "zq/IInputStream.h"

#include <cstdint>

namespace zq {

// Invariants: the buffer holds the source's bytes from mBufferStart to mBufferStart + mFill,
// of which those before mCursor have been handed out, so the logical position is
// mBufferStart + mCursor and the source sits mFill - mCursor bytes ahead of it. Every
// operation that repositions the source (an absolute seek, a relative seek leaving the
// buffer, a direct pointer, a direct read) empties the buffer and takes mBufferStart from
// the source's Tell again; mBufferStart is -1 while the source cannot tell its position.
//
// Failures of the source show only through short counts and the forwarded HasError.
class BufferedInputStream : public IInputStream
{
public:
    // Retains the source. A size of 0 sends every read to the source; a negative size is a
    // programming error: it asserts and the stream works unbuffered.
    BufferedInputStream(const Ref<IInputStream>& source, int32_t bufferSize);
    ~BufferedInputStream() override = default;

    int64_t GetSize() override { return mSource ? mSource->GetSize() : -1; }
    bool HasError() override { return mSource ? mSource->HasError() : false; }
    // Small reads are served from the buffer; a read at least as large as the buffer goes
    // straight to the source while the buffer is empty.
    uint64_t Read(void* destination, uint64_t n) override;
    // -1 when the source cannot tell.
    int64_t Tell() override;
    // A relative seek that stays inside the buffered bytes touches neither the source nor
    // the buffer; any other seek empties the buffer and moves the source.
    void Seek(int64_t offset, int whence) override;
    // The source's own pointer to the next n bytes at the logical position (null when it
    // cannot expose them).
    const uint8_t* GetDirectPointer(uint32_t n) override;

    const Ref<IInputStream>& GetSource() const { return mSource; }

private:
    // Moves the source to the logical position and empties the buffer.
    void SyncSourceToCursor();
    void EmptyBuffer() { mCursor = mFill = 0; }
    int64_t SourceTell() { return mSource->Tell(); }

    Ref<IInputStream> mSource;
    ByteVector mBuffer;
    uint64_t mCursor = 0;
    uint64_t mFill = 0;
    int64_t mBufferStart = 0;
};

} // namespace zq
