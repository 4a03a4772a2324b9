// Gzip output stream: feeds written bytes through zlib's deflate into its target.
#include "zq/GZipOutputStream.h"

#include "zq/GZipAllocator.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zq {

using namespace gzip_detail;

GZipOutputStream::GZipOutputStream(IOutputStream* target, uint32_t bufferSize)
    : mpTarget(target), mpZlib(new z_stream{}), mBufferSize(bufferSize ? bufferSize : kDefaultBufferSize)
{
    mpBuffer = static_cast<uint8_t*>(Alloc(mBufferSize, "zlib", "GZipOutputStream buffer", __FILE__, __LINE__));
    mpZlib->zalloc = ZlibAlloc;
    mpZlib->zfree = ZlibFree;
    if (deflateInit2(mpZlib, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        mFailed = true;
        mFinished = true; // nothing to finish
    }
}

GZipOutputStream::~GZipOutputStream()
{
    Finish();
    deflateEnd(mpZlib);
    Free(mpBuffer);
    delete mpZlib;
}

// Hands what zlib produced into the buffer to the target; returns what the target took.
uint64_t GZipOutputStream::Drain()
{
    const uint64_t produced = mBufferSize - mpZlib->avail_out;
    if (produced == 0 || !mpTarget) {
        return 0;
    }
    return mpTarget->Write(mpBuffer, produced);
}

uint64_t GZipOutputStream::Write(const void* source, uint64_t n)
{
    if (mFinished) {
        mFailed = mFailed || n > 0;
        return 0;
    }
    const auto* in = static_cast<const uint8_t*>(source);
    uint64_t total = 0;
    uint64_t taken = 0;
    do {
        // zlib counts in 32 bits: a larger write is fed in slices.
        const uInt slice = static_cast<uInt>(std::min<uint64_t>(n - taken, UINT_MAX));
        mpZlib->next_in = const_cast<Bytef*>(in + taken);
        mpZlib->avail_in = slice;
        for (;;) {
            mpZlib->next_out = mpBuffer;
            mpZlib->avail_out = mBufferSize;
            const int status = deflate(mpZlib, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_BUF_ERROR) {
                mFailed = true;
                return total;
            }
            total += Drain();
            if (mpZlib->avail_in == 0) {
                break;
            }
        }
        taken += slice;
    } while (taken < n);
    return total;
}

void GZipOutputStream::Finish()
{
    if (mFinished) {
        return;
    }
    mFinished = true;
    mpZlib->next_in = nullptr;
    mpZlib->avail_in = 0;
    for (;;) {
        mpZlib->next_out = mpBuffer;
        mpZlib->avail_out = mBufferSize;
        const int status = deflate(mpZlib, Z_FINISH);
        if (status != Z_OK && status != Z_STREAM_END) {
            mFailed = true;
            return;
        }
        Drain();
        if (status == Z_STREAM_END) {
            return;
        }
    }
}

void GZipOutputStream::Flush()
{
    Finish();
}

void GZipOutputStream::Close()
{
    Finish();
    if (mpTarget) {
        mpTarget->Close();
    }
}

bool GZipOutputStream::IsClosed()
{
    return mpTarget ? mpTarget->IsClosed() : true;
}

bool GZipOutputStream::HasError()
{
    return mFailed || (mpTarget && mpTarget->HasError());
}

void GZipOutputStream::Seek(int64_t, int)
{
    std::fputs("GZipOutputStream::Seek: gzip output streams cannot seek\n", stderr);
    std::abort();
}

} // namespace zq
