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
        if (mpZlib->avail_in == 0) {
            const uint64_t got = mpSource ? mpSource->Read(mpBuffer, mBufferSize) : 0;
            mpZlib->next_in = mpBuffer;
            mpZlib->avail_in = static_cast<uInt>(got);
        }
        const int status = inflate(mpZlib, Z_NO_FLUSH);
        produced += room - mpZlib->avail_out;
        if (status == Z_STREAM_END) {
            mFinished = true;
            return produced;
        }
        if (produced == n) {
            return produced;
        }
        if (status == Z_OK) {
            continue;
        }
        if (status == Z_BUF_ERROR) {
            Fail(mpSource && mpSource->HasError() ? "the compressed source failed"
                                                  : "the gzip data ends before its member does");
        } else {
            Fail(mpZlib->msg ? mpZlib->msg : "corrupt gzip data");
        }
        return produced;
    }
}

void GZipInputStream::Seek(int64_t, int)
{
    std::fputs("GZipInputStream::Seek: gzip input streams cannot seek\n", stderr);
    std::abort();
}

} // namespace zq
