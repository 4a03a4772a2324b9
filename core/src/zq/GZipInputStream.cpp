// Gzip input stream: pulls compressed bytes from its source into zlib's inflate.
#include "zq/GZipInputStream.h"

#include "zq/GZipAllocator.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace zq {

using namespace gzip_detail;

GZipInputStream::GZipInputStream(IInputStream* source, uint32_t bufferSize)
    : mpSource(source), mpZlib(new z_stream{}), mBufferSize(bufferSize ? bufferSize : kDefaultBufferSize)
{
    mpBuffer = static_cast<uint8_t*>(
        Alloc(mBufferSize, "zlib", "GZipInputStream buffer", __FILE__, __LINE__, kAllocNoZeroFill));
    mpZlib->zalloc = ZlibAlloc;
    mpZlib->zfree = ZlibFree;
    mpZlib->next_in = mpBuffer;
    mpZlib->avail_in = 0;
    if (inflateInit2(mpZlib, kGzipWindowBits) != Z_OK) {
        Fail("zlib refused to start inflating");
    }
}

GZipInputStream::~GZipInputStream()
{
    inflateEnd(mpZlib);
    Free(mpBuffer);
    delete mpZlib;
}

void GZipInputStream::Fail(const char* text)
{
    if (!mError) {
        mError = true;
        mpErrorText = text;
    }
}

int GZipInputStream::Inflate(bool& sourceDry)
{
    sourceDry = false;
    if (mpZlib->avail_in == 0) {
        const uint64_t got = mpSource ? mpSource->Read(mpBuffer, mBufferSize) : 0;
        mpZlib->next_in = mpBuffer;
        mpZlib->avail_in = static_cast<uInt>(got);
        sourceDry = got == 0;
    }
    return inflate(mpZlib, Z_NO_FLUSH);
}

void GZipInputStream::FailShort()
{
    Fail(mpSource && mpSource->HasError() ? "the compressed source failed"
                                          : "the gzip data ends before its member does");
}

uint64_t GZipInputStream::Read(void* destination, uint64_t n)
{
    if (mError || mFinished || n == 0) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(destination);
    uint64_t produced = 0;
    for (;;) {
        // zlib counts in 32 bits: a larger request is served in slices.
        const uInt room = static_cast<uInt>(std::min<uint64_t>(n - produced, UINT_MAX));
        mpZlib->next_out = out + produced;
        mpZlib->avail_out = room;
        bool sourceDry = false;
        const int status = Inflate(sourceDry);
        produced += room - mpZlib->avail_out;
        if (status == Z_STREAM_END) {
            mFinished = true;
            return produced;
        }
        // The call that fills the destination may also reach the trailer and fail its
        // check: that failure counts even though the destination is full.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            Fail(mpZlib->msg ? mpZlib->msg : "corrupt gzip data");
            return produced;
        }
        if (produced == n) {
            SettleAfterFullRead();
            return produced;
        }
        if (status == Z_BUF_ERROR) {
            FailShort();
            return produced;
        }
    }
}

void GZipInputStream::SettleAfterFullRead()
{
    // A caller that knows the member's length asks for exactly that and reads no further,
    // so whatever follows the last byte without producing output (the end of the last
    // block, the CRC-32 and length trailer) is taken now: a wrong check or a member cut
    // before its end shows in this read instead of never. zlib takes no output room for
    // those steps and stops at the next byte of content, which is left for a later read.
    for (;;) {
        mpZlib->avail_out = 0;
        bool sourceDry = false;
        const int status = Inflate(sourceDry);
        if (status == Z_STREAM_END) {
            mFinished = true;
            return;
        }
        if (status == Z_OK) {
            continue; // took input: try again
        }
        if (status != Z_BUF_ERROR) {
            Fail(mpZlib->msg ? mpZlib->msg : "corrupt gzip data");
            return;
        }
        if (mpZlib->avail_in != 0) {
            return; // more content waits for room
        }
        if (sourceDry) {
            // zlib holds at most a few bytes of unread input, never a whole trailer, so an
            // exhausted source means the member cannot end.
            FailShort();
            return;
        }
    }
}

void GZipInputStream::Seek(int64_t, int)
{
    std::fputs("GZipInputStream::Seek: gzip input streams cannot seek\n", stderr);
    std::abort();
}

} // namespace zq
