// zq::sound::WwiseIOHookBlocking: the sound engine's file resolver and blocking reader over the virtual file system.
#pragma once

#include "zq/IInputStream.h"
#include "zq/RefCounted.h"
#include "zq/stdc/basic_string.h"

#include "wwise/SoundEngine.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace zq::sound {

// The sound engine calls the open operations, Read and Close from its I/O threads, several at
// once: mMutex guards m_OpenFiles and every stream in it, so each open, read and close runs whole
// under it. Init and Term run on the thread that starts and stops the sound manager.
class WwiseIOHookBlocking : public host::wwise::IFileLocationResolver, public host::wwise::IIOHookBlocking
{
public:
    WwiseIOHookBlocking() = default;
    ~WwiseIOHookBlocking() override;

    // 1, or 2 for a scheduler other than the blocking one or a device the stream manager refused.
    int32_t Init(const host::wwise::DeviceSettings& settings, const String& basePath, const String& bankPath,
                 const String& streamPath);
    void Term();

    // Base path + bank path + name; 2 when the name or flags are missing, the format is not ours
    // or the file does not open.
    host::wwise::Result OpenByName(const char* fileName, host::wwise::OpenMode mode,
                                   const host::wwise::FileSystemFlags* flags, bool& syncOpen,
                                   host::wwise::FileDesc& desc) override;
    // "<folder><id as signed 32-bit>.bnk", or ".wem" under the stream path for a codec.
    host::wwise::Result OpenById(uint32_t fileId, host::wwise::OpenMode mode, const host::wwise::FileSystemFlags* flags,
                                 bool& syncOpen, host::wwise::FileDesc& desc) override;

    // 1 only when the whole requested size was read; transfer.transferredSize says how much was.
    host::wwise::Result Read(host::wwise::FileDesc& desc, const host::wwise::IoHeuristics& heuristics, void* buffer,
                             host::wwise::TransferInfo& transfer) override;
    host::wwise::Result Write(host::wwise::FileDesc& desc, const host::wwise::IoHeuristics& heuristics, void* data,
                              host::wwise::TransferInfo& transfer) override;
    // Always 1; a handle that is not open changes nothing.
    host::wwise::Result Close(host::wwise::FileDesc& desc) override;
    uint32_t GetBlockSize(host::wwise::FileDesc& desc) override;
    void GetDeviceDescription(host::wwise::DeviceDesc& desc) override;
    uint32_t GetDeviceData() override;

    int32_t GetDeviceId() const { return m_DeviceId; }
    size_t GetOpenFileCount();

private:
    host::wwise::Result Open(const String& path, host::wwise::FileDesc& desc);

    int32_t m_DeviceId = -1;
    String m_BasePath;
    String m_BankPath;
    String m_StreamPath;
    std::mutex mMutex;
    std::unordered_map<uint64_t, Ref<IInputStream>> m_OpenFiles;
};

} // namespace zq::sound
