// Exact-length reads and writes of the data streams, which set the failure flag on a short count.
#include "zq/DataStream.h"

#include "zq/Assert.h"

#include <cstring>

namespace zq {

DataInputStream::DataInputStream(IInputStream* inner) : mpInner(inner)
{
    ZQ_ASSERT(inner);
}

bool DataInputStream::ReadBytes(void* destination, uint64_t n)
{
    if (n == 0) {
        return !mFailed;
    }
    if (mFailed || !mpInner) {
        mFailed = true;
        return false;
    }
    if (mpInner->Read(destination, n) != n) {
        mFailed = true;
        return false;
    }
    return true;
}

bool DataInputStream::ReadBool(bool& value)
{
    uint8_t byte = 0;
    const bool ok = ReadUInt8(byte);
    value = byte != 0;
    return ok;
}

DataOutputStream::DataOutputStream(IOutputStream* inner) : mpInner(inner)
{
    ZQ_ASSERT(inner);
}

bool DataOutputStream::WriteBytes(const void* source, uint64_t n)
{
    if (n == 0) {
        return !mFailed;
    }
    if (!mpInner || mpInner->Write(source, n) != n) {
        mFailed = true;
        return false;
    }
    return true;
}

} // namespace zq
