// Stream adapters through which format readers and writers move their fields: raw forwarding plus typed little-endian
// values.
#pragma once

#include "zq/IInputStream.h"
#include "zq/IOutputStream.h"
#include "zq/LittleEndian.h"

#include <cstdint>

namespace zq {

// Wraps an input stream for the length of one operation. The inner stream is borrowed: the
// caller keeps it alive, and destroying the data stream leaves it open where it is. Every
// stream operation forwards unchanged, so position and end of data are the inner stream's.
//
// The typed reads take exactly their value's bytes, little-endian. A typed read that
// finds fewer bytes sets this stream's failure flag (reported through HasError with the
// inner stream's own errors), yields 0 and makes every later typed read fail at once
// without touching the inner stream. Plain Read does not set the flag: a short count is
// its normal way of saying "end of data".
class DataInputStream : public IInputStream
{
public:
    explicit DataInputStream(IInputStream* inner);
    ~DataInputStream() override = default;

    int64_t GetSize() override { return mpInner ? mpInner->GetSize() : -1; }
    bool HasError() override { return mFailed || (mpInner && mpInner->HasError()); }
    uint64_t Read(void* destination, uint64_t n) override { return mpInner ? mpInner->Read(destination, n) : 0; }
    int64_t Tell() override { return mpInner ? mpInner->Tell() : -1; }
    void Seek(int64_t offset, int whence) override
    {
        if (mpInner) {
            mpInner->Seek(offset, whence);
        }
    }
    const uint8_t* GetDirectPointer(uint32_t n) override { return mpInner ? mpInner->GetDirectPointer(n) : nullptr; }

    IInputStream* GetInner() const { return mpInner; }

    // Exactly n bytes, or false with the failure flag set (bytes the inner stream did
    // deliver are in `destination`).
    bool ReadBytes(void* destination, uint64_t n);

    template <LittleEndianValue T>
    bool ReadValue(T& value)
    {
        uint8_t bytes[sizeof(T)];
        const bool ok = ReadBytes(bytes, sizeof bytes);
        value = ok ? LoadLittleEndian<T>(bytes) : T{};
        return ok;
    }
    bool ReadInt8(int8_t& value) { return ReadValue(value); }
    bool ReadUInt8(uint8_t& value) { return ReadValue(value); }
    bool ReadInt16(int16_t& value) { return ReadValue(value); }
    bool ReadUInt16(uint16_t& value) { return ReadValue(value); }
    bool ReadInt32(int32_t& value) { return ReadValue(value); }
    bool ReadUInt32(uint32_t& value) { return ReadValue(value); }
    bool ReadInt64(int64_t& value) { return ReadValue(value); }
    bool ReadUInt64(uint64_t& value) { return ReadValue(value); }
    bool ReadFloat(float& value) { return ReadValue(value); }
    bool ReadDouble(double& value) { return ReadValue(value); }
    // One byte, non-zero for true.
    bool ReadBool(bool& value);

private:
    IInputStream* mpInner;
    bool mFailed = false;
};

// Wraps an output stream for the length of one operation; borrowed like the input side,
// and destroying it neither flushes nor closes the inner stream. Stream operations
// forward unchanged. A typed write the inner stream does not take whole sets this
// stream's failure flag (reported through HasError with the inner stream's errors).
class DataOutputStream : public IOutputStream
{
public:
    explicit DataOutputStream(IOutputStream* inner);
    ~DataOutputStream() override = default;

    uint64_t Write(const void* source, uint64_t n) override { return mpInner ? mpInner->Write(source, n) : 0; }
    void Flush() override
    {
        if (mpInner) {
            mpInner->Flush();
        }
    }
    void Close() override
    {
        if (mpInner) {
            mpInner->Close();
        }
    }
    bool IsClosed() override { return mpInner ? mpInner->IsClosed() : true; }
    int64_t Tell() override { return mpInner ? mpInner->Tell() : -1; }
    void Seek(int64_t offset, int whence) override
    {
        if (mpInner) {
            mpInner->Seek(offset, whence);
        }
    }
    bool HasError() override { return mFailed || (mpInner && mpInner->HasError()); }

    IOutputStream* GetInner() const { return mpInner; }

    // All n bytes, or false with the failure flag set.
    bool WriteBytes(const void* source, uint64_t n);

    template <LittleEndianValue T>
    bool WriteValue(T value)
    {
        uint8_t bytes[sizeof(T)];
        StoreLittleEndian(bytes, value);
        return WriteBytes(bytes, sizeof bytes);
    }
    bool WriteInt8(int8_t value) { return WriteValue(value); }
    bool WriteUInt8(uint8_t value) { return WriteValue(value); }
    bool WriteInt16(int16_t value) { return WriteValue(value); }
    bool WriteUInt16(uint16_t value) { return WriteValue(value); }
    bool WriteInt32(int32_t value) { return WriteValue(value); }
    bool WriteUInt32(uint32_t value) { return WriteValue(value); }
    bool WriteInt64(int64_t value) { return WriteValue(value); }
    bool WriteUInt64(uint64_t value) { return WriteValue(value); }
    bool WriteFloat(float value) { return WriteValue(value); }
    bool WriteDouble(double value) { return WriteValue(value); }
    // One byte, 1 for true.
    bool WriteBool(bool value) { return WriteUInt8(value ? 1 : 0); }

private:
    IOutputStream* mpInner;
    bool mFailed = false;
};

} // namespace zq
