// Vertex declarations: automatic and explicit layout, interning by full and layout keys, and the device announcement.
#include "zq/vireo/VertexDeclaration.h"

#include "zq/SystemShutdownItem.h"
#include "zq/vireo/GeometryRecords.h"
#include "zq/vireo/Renderer.h"
#include "zq/vireo/RendererAPI.h"

#include <algorithm>
#include <mutex>

namespace zq::vireo {

ZQ_REFLECT_DEFINE(VertexDeclaration, "VertexDeclaration")
{
    type.mDbConstructor = [](reflect::DeserializationContext*,
                             const serialization::Object& record) -> Ref<reflect::Object> {
        return ReadVertexDeclaration(record);
    };
    type.mObjectWriter = [](reflect::SerializationContext*, const void* instance, serialization::Object& out) {
        WriteVertexDeclaration(*static_cast<const VertexDeclaration*>(instance), out);
    };
}

namespace {

void SortStreams(std::vector<VertexStream>& streams)
{
    std::stable_sort(streams.begin(), streams.end(), [](const VertexStream& a, const VertexStream& b) {
        return a.mUsage != b.mUsage ? a.mUsage < b.mUsage : a.mIndex < b.mIndex;
    });
}

void Append(std::string& key, int32_t value)
{
    key.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

std::string FullKey(const std::vector<VertexStream>& streams, int32_t scaleBiasCount, int32_t stride,
                    int32_t bonePaletteSize, int32_t secondaryStride)
{
    std::string key;
    key.reserve(24 + streams.size() * 28);
    Append(key, static_cast<int32_t>(streams.size()));
    Append(key, scaleBiasCount);
    for (const VertexStream& s : streams) {
        for (int32_t v : {s.mUsage, s.mIndex, s.mElementType, s.mElementCount, s.mScaleBiasIndex, s.mOffset,
                          static_cast<int32_t>(s.mBuffer & VertexStream::kBufferIndexMask)}) {
            Append(key, v);
        }
    }
    Append(key, stride);
    Append(key, bonePaletteSize);
    Append(key, secondaryStride);
    return key;
}

// Offsets and entry numbers are left out: they follow from the rest by automatic layout.
std::string LayoutKey(const std::vector<VertexStream>& streams, int32_t bonePaletteSize)
{
    std::string key;
    Append(key, static_cast<int32_t>(streams.size()));
    for (const VertexStream& s : streams) {
        for (int32_t v : {s.mUsage, s.mIndex, s.mElementType, s.mElementCount, s.GetPackingClass(),
                          static_cast<int32_t>(s.mBuffer & VertexStream::kBufferIndexMask)}) {
            Append(key, v);
        }
    }
    Append(key, bonePaletteSize);
    return key;
}

int32_t RoundUp4(int32_t value)
{
    return (value + 3) & ~3;
}

// The device learns of every new declaration; a queued announcement keeps it alive until run.
void Announce(VertexDeclaration* declaration)
{
    if (!Renderer::IsReady()) {
        return;
    }
    if (Renderer::IsRenderThreadActive()) {
        Ref<VertexDeclaration> hold(declaration);
        if (RendererAPI* device = RendererAPI::GetActive()) {
            device->InitVertexDeclaration(declaration);
        }
        return;
    }
    Renderer::EnqueueResourceCommand([hold = Ref<VertexDeclaration>(declaration)] {
        if (RendererAPI* device = RendererAPI::GetActive()) {
            device->InitVertexDeclaration(hold.Get());
        }
    });
}

int32_t ScaleBiasCountOf(const std::vector<VertexStream>& streams)
{
    int32_t highest = -1;
    for (const VertexStream& s : streams) {
        highest = std::max(highest, s.mScaleBiasIndex);
    }
    return highest + 1;
}

} // namespace

VertexDeclaration::~VertexDeclaration() = default;

int32_t VertexDeclaration::GetMaxScaleBiasIndex() const
{
    int32_t highest = -1;
    for (const VertexStream& s : mStreams) {
        highest = std::max(highest, s.mScaleBiasIndex);
    }
    return highest;
}

const VertexStream* VertexDeclaration::FindStream(int32_t usage, int32_t index) const
{
    for (const VertexStream& s : mStreams) {
        if (s.mUsage == usage && s.mIndex == index) {
            return &s;
        }
    }
    return nullptr;
}

VertexDeclaration* VertexDeclaration::Get(const VertexStream* streams, int32_t count, int32_t bonePaletteSize)
{
    std::vector<VertexStream> laid(streams, streams + std::max(count, 0));
    int32_t offset = 0;
    int32_t scaleBias = 0;
    for (size_t i = 0; i < laid.size(); ++i) {
        VertexStream& s = laid[i];
        const bool sameRun = i > 0 && (s.mBuffer & VertexStream::kBufferIndexMask) ==
                                          (laid[i - 1].mBuffer & VertexStream::kBufferIndexMask);
        if (!sameRun) {
            offset = 0;
        }
        offset = RoundUp4(offset);
        s.mOffset = offset;
        if (s.mScaleBiasIndex >= 0) {
            s.mScaleBiasIndex = scaleBias++;
        }
        offset += s.GetSize();
    }
    return VertexDeclarationGlobal::Get().Intern(std::move(laid), RoundUp4(offset), bonePaletteSize, 0, true);
}

VertexDeclaration* VertexDeclaration::GetWithLayout(const VertexStream* streams, int32_t count, int32_t stride,
                                                    int32_t bonePaletteSize, int32_t secondaryStride)
{
    std::vector<VertexStream> given(streams, streams + std::max(count, 0));
    return VertexDeclarationGlobal::Get().Intern(std::move(given), stride, bonePaletteSize, secondaryStride, false);
}

VertexDeclaration* VertexDeclaration::GetWithoutLayout(const VertexStream* streams, int32_t count,
                                                       int32_t bonePaletteSize)
{
    return GetWithLayout(streams, count, 0, bonePaletteSize, 0);
}

// ---- Interning ----

size_t VertexDeclarationGlobal::KeyHash::operator()(const std::string& key) const
{
    uint32_t hash = 0x811c9dc5u;
    for (char c : key) {
        hash *= 16777619u;
        hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return hash;
}

VertexDeclarationGlobal& VertexDeclarationGlobal::Get()
{
    // The shutdown item drops the table (and with it the maps' references); a caller after
    // that gets a fresh table rather than a dangling one.
    static std::mutex sMutex;
    static SystemShutdownSharedPointer<VertexDeclarationGlobal>* spHolder = nullptr;
    std::lock_guard<std::mutex> hold(sMutex);
    if (spHolder == nullptr || !spHolder->Get()) {
        spHolder =
            new SystemShutdownSharedPointer<VertexDeclarationGlobal>(std::make_shared<VertexDeclarationGlobal>());
    }
    return *spHolder->Get();
}

VertexDeclaration* VertexDeclarationGlobal::Intern(std::vector<VertexStream> streams, int32_t stride,
                                                   int32_t bonePaletteSize, int32_t secondaryStride, bool automatic)
{
    // Automatic layout numbers its entries densely; explicit layout takes the highest number.
    const int32_t scaleBiasCount = ScaleBiasCountOf(streams);
    const bool severalBuffers = automatic && std::any_of(streams.begin() + (streams.empty() ? 0 : 1), streams.end(),
                                                         [](const VertexStream& s) { return s.mOffset == 0; });
    SortStreams(streams);
    const std::string fullKey = FullKey(streams, scaleBiasCount, stride, bonePaletteSize, secondaryStride);
    std::string layoutKey;
    if (automatic) {
        layoutKey = LayoutKey(streams, bonePaletteSize);
    }

    mLock.Lock();
    if (automatic) {
        if (auto found = mLayout.find(layoutKey); found != mLayout.end()) {
            VertexDeclaration* existing = found->second.Get();
            mLock.Unlock();
            return existing;
        }
    } else if (auto found = mFull.find(fullKey); found != mFull.end()) {
        VertexDeclaration* existing = found->second.Get();
        mLock.Unlock();
        return existing;
    }

    auto* declaration = new VertexDeclaration();
    declaration->mStreams = std::move(streams);
    declaration->mStride = stride;
    declaration->mScaleBiasCount = scaleBiasCount;
    declaration->mBonePaletteSize = bonePaletteSize;
    declaration->mSecondaryStride = secondaryStride;
    declaration->mSeveralBuffers = severalBuffers;
    declaration->AddRef(); // its own, never released
    if (automatic) {
        mLayout.emplace(layoutKey, declaration);
    }
    // An equal full key made earlier by another creator is replaced; the earlier declaration
    // lives on (holders keep plain pointers) and stays listed with the table.
    auto [entry, inserted] = mFull.try_emplace(fullKey, declaration);
    if (!inserted) {
        mRetired.push_back(std::move(entry->second));
        entry->second = declaration;
    }
    Announce(declaration);
    mLock.Unlock();
    return declaration;
}

size_t VertexDeclarationGlobal::GetFullCount()
{
    mLock.Lock();
    const size_t count = mFull.size();
    mLock.Unlock();
    return count;
}

} // namespace zq::vireo
