// Buffered reads, positions and seeks over a retained source stream.
#include "zq/BufferedInputStream.h"

#include "zq/Assert.h"

#include <algorithm>
#include <cstring>

namespace zq {

BufferedInputStream::BufferedInputStream(const Ref<IInputStream>& source, int32_t bufferSize) : mSource(source)
{
    ZQ_ASSERT(source);
    if (ZQ_ASSERT(bufferSize >= 0)) {
        mBuffer.resize(static_cast<size_t>(bufferSize));
    }
}

uint64_t BufferedInputStream::Read(void* destination, uint64_t n)
{
    if (n == 0 || !mSource) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t delivered = 0;
    while (delivered < n) {
        const uint64_t wanted = n - delivered;
        if (mCursor == mFill) {
            if (wanted >= mBuffer.size()) {
                const uint64_t got = mSource->Read(out + delivered, wanted);
                if (got != 0) {
                    mBufferStart = SourceTell();
                    EmptyBuffer();
                    delivered += got;
                    continue;
                }
            }
            mBufferStart = SourceTell();
            mFill = mBuffer.empty() ? 0 : mSource->Read(mBuffer.data(), mBuffer.size());
            mCursor = 0;
        }
        const uint64_t take = std::min(wanted, mFill - mCursor);
        if (take == 0) {
            break;
        }
        std::memcpy(out + delivered, mBuffer.data() + mCursor, take);
        mCursor += take;
        delivered += take;
    }
    return delivered;
}

int64_t BufferedInputStream::Tell()
{
    if (!mSource) {
        return -1;
    }
    const int64_t sourcePosition = SourceTell();
    if (sourcePosition == -1) {
        return -1;
    }
    // Unsigned arithmetic: the difference is in range, the intermediate may not be.
    return static_cast<int64_t>(static_cast<uint64_t>(sourcePosition) - mFill + mCursor);
}

void BufferedInputStream::SyncSourceToCursor()
{
    if (mBufferStart != -1) {
        mSource->Seek(static_cast<int64_t>(static_cast<uint64_t>(mBufferStart) + mCursor), kSeekSet);
    } else if (mCursor != mFill) {
        // Without a known position only a relative move can reach the logical position:
        // the source is ahead of it by the unread buffered bytes.
        mSource->Seek(static_cast<int64_t>(mCursor - mFill), kSeekCur);
    }
    EmptyBuffer();
    mBufferStart = SourceTell();
}

void BufferedInputStream::Seek(int64_t offset, int whence)
{
    if (!mSource) {
        return;
    }
    if (whence == kSeekCur) {
        mCursor += static_cast<uint64_t>(offset);
        if (mCursor < mFill) {
            return;
        }
        SyncSourceToCursor();
        return;
    }
    EmptyBuffer();
    mSource->Seek(offset, whence);
    mBufferStart = SourceTell();
}

const uint8_t* BufferedInputStream::GetDirectPointer(uint32_t n)
{
    if (!mSource) {
        return nullptr;
    }
    SyncSourceToCursor();
    const uint8_t* pointer = mSource->GetDirectPointer(n);
    mBufferStart = SourceTell();
    return pointer;
}

} // namespace zq
