// The stream manager and its blocking streaming devices, each with its own I/O threads.
#include "wwise/SoundEngine.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace host::wwise {

namespace {

// One device: a queue of file jobs served by its I/O threads.
struct Device
{
    DeviceSettings settings;
    IIOHookBlocking* hook = nullptr;
    std::mutex mutex; // guards jobs and stopping
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;

    void Run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || !jobs.empty(); });
                if (jobs.empty()) {
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& thread : threads) {
            thread.join();
        }
        threads.clear();
    }
};

std::mutex gDevicesMutex; // guards gDevices and gManager
std::vector<std::shared_ptr<Device>> gDevices;
StreamMgr* gManager = nullptr;

std::optional<std::vector<uint8_t>> ReadWhole(IFileLocationResolver* resolver, Device& device, const char* name)
{
    FileSystemFlags flags;
    FileDesc desc;
    bool syncOpen = true;
    if (resolver == nullptr || resolver->OpenByName(name, OpenMode::Read, &flags, syncOpen, desc) != kSuccess ||
        desc.fileSize < 0) {
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> bytes(std::in_place);
    const uint32_t granularity = device.settings.granularity == 0 ? 16 * 1024 : device.settings.granularity;
    std::vector<uint8_t> block(granularity);
    uint64_t position = 0;
    while (position < uint64_t(desc.fileSize)) {
        TransferInfo transfer;
        transfer.filePosition = position;
        transfer.bufferSize = granularity;
        transfer.requestedSize = uint32_t(std::min<uint64_t>(granularity, uint64_t(desc.fileSize) - position));
        IoHeuristics heuristics;
        // A hook that claims success for less than was asked still fails the file: the
        // engine never works on a buffer it only partly received.
        if (device.hook->Read(desc, heuristics, block.data(), transfer) != kSuccess ||
            transfer.transferredSize != transfer.requestedSize) {
            bytes.reset();
            break;
        }
        bytes->insert(bytes->end(), block.begin(), block.begin() + transfer.requestedSize);
        position += transfer.requestedSize;
    }
    device.hook->Close(desc);
    return bytes;
}

} // namespace

StreamMgr* StreamMgr::Create(const Settings& settings)
{
    std::lock_guard<std::mutex> lock(gDevicesMutex);
    if (gManager != nullptr) {
        return nullptr;
    }
    gManager = new StreamMgr(settings);
    LogLifecycle("stream create");
    return gManager;
}

StreamMgr* StreamMgr::Get()
{
    std::lock_guard<std::mutex> lock(gDevicesMutex);
    return gManager;
}

StreamMgr::~StreamMgr() = default;

void StreamMgr::Destroy()
{
    std::vector<std::shared_ptr<Device>> devices;
    {
        std::lock_guard<std::mutex> lock(gDevicesMutex);
        devices.swap(gDevices);
        gManager = nullptr;
    }
    for (const auto& device : devices) {
        if (device) {
            device->Stop();
        }
    }
    LogLifecycle("stream destroy");
    delete this;
}

DeviceId StreamMgr::CreateDevice(const DeviceSettings& settings, IIOHookBlocking* hook)
{
    if (settings.schedulerTypeFlags != kSchedulerBlocking || hook == nullptr) {
        return kInvalidDevice;
    }
    std::lock_guard<std::mutex> lock(gDevicesMutex);
    size_t slot = 0;
    while (slot < gDevices.size() && gDevices[slot]) {
        ++slot;
    }
    if (slot >= mSettings.maxDevices) {
        return kInvalidDevice;
    }
    auto device = std::make_shared<Device>();
    device->settings = settings;
    device->hook = hook;
    const int32_t count = settings.ioThreadCount < 1 ? 1 : settings.ioThreadCount;
    for (int32_t i = 0; i < count; ++i) {
        device->threads.emplace_back([d = device.get()] { d->Run(); });
    }
    if (slot == gDevices.size()) {
        gDevices.push_back(device);
    } else {
        gDevices[slot] = device;
    }
    LogLifecycle("device create");
    return DeviceId(slot);
}

Result StreamMgr::DestroyDevice(DeviceId id)
{
    std::shared_ptr<Device> device;
    {
        std::lock_guard<std::mutex> lock(gDevicesMutex);
        if (id < 0 || size_t(id) >= gDevices.size() || !gDevices[size_t(id)]) {
            return kFail;
        }
        device = std::move(gDevices[size_t(id)]);
    }
    device->Stop();
    LogLifecycle("device destroy");
    return kSuccess;
}

std::optional<std::vector<uint8_t>> StreamMgr::ReadFile(const char* name)
{
    std::shared_ptr<Device> device;
    IFileLocationResolver* resolver = nullptr;
    {
        std::lock_guard<std::mutex> lock(gDevicesMutex);
        for (const auto& candidate : gDevices) {
            if (candidate) {
                device = candidate;
                break;
            }
        }
        resolver = mResolver;
    }
    if (!device || name == nullptr) {
        return std::nullopt;
    }
    auto done = std::make_shared<std::promise<std::optional<std::vector<uint8_t>>>>();
    auto result = done->get_future();
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        if (device->stopping) {
            return std::nullopt;
        }
        device->jobs.push_back([done, resolver, d = device.get(), path = std::string(name)] {
            done->set_value(ReadWhole(resolver, *d, path.c_str()));
        });
    }
    device->wake.notify_one();
    return result.get();
}

} // namespace host::wwise
