// The blocking file hook: opens, reads and closes the sound engine's files through the virtual file system.
#include "zq/wwise/WwiseIOHookBlocking.h"

#include "zq/VFS.h"

#include <cstdio>
#include <string>

namespace zq::sound {

namespace wwise = host::wwise;

namespace {

constexpr size_t kMaxPathLength = 260;

bool FlagsAccepted(const wwise::FileSystemFlags* flags)
{
    return flags != nullptr && flags->companyId <= 1;
}

} // namespace

WwiseIOHookBlocking::~WwiseIOHookBlocking() = default;

int32_t WwiseIOHookBlocking::Init(const wwise::DeviceSettings& settings, const String& basePath, const String& bankPath,
                                  const String& streamPath)
{
    if (settings.schedulerTypeFlags != wwise::kSchedulerBlocking) {
        return wwise::kFail;
    }
    wwise::StreamMgr* streams = wwise::StreamMgr::Get();
    if (streams == nullptr) {
        return wwise::kFail;
    }
    if (streams->GetFileLocationResolver() == nullptr) {
        streams->SetFileLocationResolver(this);
    }
    m_BasePath = basePath;
    m_BankPath = bankPath;
    m_StreamPath = streamPath;
    m_DeviceId = streams->CreateDevice(settings, this);
    return m_DeviceId == wwise::kInvalidDevice ? wwise::kFail : wwise::kSuccess;
}

void WwiseIOHookBlocking::Term()
{
    if (wwise::StreamMgr* streams = wwise::StreamMgr::Get()) {
        if (streams->GetFileLocationResolver() == this) {
            streams->SetFileLocationResolver(nullptr);
        }
        streams->DestroyDevice(m_DeviceId);
    }
    std::lock_guard<std::mutex> lock(mMutex);
    m_OpenFiles.clear();
}

wwise::Result WwiseIOHookBlocking::Open(const String& path, wwise::FileDesc& desc)
{
    VFS* vfs = VFS::Get();
    if (vfs == nullptr) {
        return wwise::kFail;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    Ref<IInputStream> stream = vfs->OpenRead(path);
    if (!stream) {
        return wwise::kFail;
    }
    desc.fileSize = stream->GetSize();
    desc.sector = 0;
    desc.customParamSize = 0;
    desc.customParam = nullptr;
    desc.fileHandle = reinterpret_cast<uintptr_t>(stream.Get());
    desc.deviceId = m_DeviceId;
    m_OpenFiles[desc.fileHandle] = std::move(stream);
    return wwise::kSuccess;
}

wwise::Result WwiseIOHookBlocking::OpenByName(const char* fileName, wwise::OpenMode,
                                              const wwise::FileSystemFlags* flags, bool&, wwise::FileDesc& desc)
{
    if (fileName == nullptr || !FlagsAccepted(flags)) {
        return wwise::kFail;
    }
    return Open(m_BasePath + m_BankPath + fileName, desc);
}

wwise::Result WwiseIOHookBlocking::OpenById(uint32_t fileId, wwise::OpenMode, const wwise::FileSystemFlags* flags,
                                            bool&, wwise::FileDesc& desc)
{
    if (!FlagsAccepted(flags)) {
        return wwise::kFail;
    }
    const bool media = flags->codecId != 0;
    const String folder = m_BasePath + (media ? m_StreamPath : m_BankPath);
    const std::string name = std::to_string(int32_t(fileId)) + (media ? ".wem" : ".bnk");
    const String path = folder + name.c_str();
    if (path.size() > kMaxPathLength) {
        return wwise::kFail;
    }
    return Open(path, desc);
}

wwise::Result WwiseIOHookBlocking::Read(wwise::FileDesc& desc, const wwise::IoHeuristics&, void* buffer,
                                        wwise::TransferInfo& transfer)
{
    transfer.transferredSize = 0;
    std::lock_guard<std::mutex> lock(mMutex);
    auto found = m_OpenFiles.find(desc.fileHandle);
    if (found == m_OpenFiles.end() || buffer == nullptr || transfer.requestedSize > transfer.bufferSize) {
        return wwise::kFail;
    }
    IInputStream& stream = *found->second;
    stream.Seek(int64_t(transfer.filePosition), SEEK_SET);
    const uint64_t read = stream.Read(buffer, transfer.requestedSize);
    transfer.transferredSize = uint32_t(read);
    // A short read fails the transfer: the engine must never mix a partly filled buffer.
    return read == transfer.requestedSize && !stream.HasError() ? wwise::kSuccess : wwise::kFail;
}

wwise::Result WwiseIOHookBlocking::Write(wwise::FileDesc&, const wwise::IoHeuristics&, void*, wwise::TransferInfo&)
{
    return wwise::kFail;
}

wwise::Result WwiseIOHookBlocking::Close(wwise::FileDesc& desc)
{
    Ref<IInputStream> closing;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto found = m_OpenFiles.find(desc.fileHandle);
        if (found != m_OpenFiles.end()) {
            closing = std::move(found->second);
            m_OpenFiles.erase(found);
        }
    }
    return wwise::kSuccess;
}

uint32_t WwiseIOHookBlocking::GetBlockSize(wwise::FileDesc&)
{
    return 1;
}

void WwiseIOHookBlocking::GetDeviceDescription(wwise::DeviceDesc& desc)
{
    static constexpr char kName[] = "WWISE_IO_BLOCKING";
    desc.deviceId = m_DeviceId;
    desc.canWrite = false;
    desc.canRead = true;
    uint32_t count = 0;
    for (; count < 16 && kName[count] != '\0'; ++count) {
        desc.deviceName[count] = char16_t(kName[count]);
    }
    desc.deviceNameSize = count + 1;
}

uint32_t WwiseIOHookBlocking::GetDeviceData()
{
    return 0;
}

size_t WwiseIOHookBlocking::GetOpenFileCount()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return m_OpenFiles.size();
}

} // namespace zq::sound
