// Fuzzes vertex declaration, vertex buffer, index buffer and image records read from mutated databases.
#include "FuzzCheck.h"

#include "zq/Arena.h"
#include "zq/MemoryStream.h"
#include "zq/vireo/GeometryRecords.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace zq;
using namespace zq::vireo;

volatile uint8_t gSink;

void Touch(const uint8_t* bytes, uint64_t size)
{
    if (bytes != nullptr && size != 0) {
        gSink = bytes[0];
        gSink = bytes[size - 1];
    }
}

void Exercise(const serialization::Object& record)
{
    ReadVertexDeclaration(record);

    Ref<VertexBuffer> vertices = ReadVertexBuffer(record);
    vertices->SetFlags(kBufferKeepCpuCopy | kBufferUploadChanges);
    VertexBufferLock* lock = vertices->Lock(vertices->GetVertexDeclaration(), kLockRead, 0, -1);
    if (!lock->IsEmpty() && lock->mpDeclaration != nullptr) {
        const uint8_t* data = lock->GetData();
        Touch(data, uint64_t(lock->mFirst + lock->mCount) * uint64_t(lock->mpDeclaration->GetStride()));
        vertices->Unlock(lock);
    }

    Ref<IndexBuffer> indices = ReadIndexBuffer(record);
    indices->SetFlags(kBufferKeepCpuCopy | kBufferUploadChanges);
    IndexBufferLock* indexLock = indices->Lock(kLockRead, 0, -1);
    if (!indexLock->IsEmpty()) {
        Touch(indexLock->GetData(), uint64_t(indexLock->mCount) * uint64_t(GetIndexSize(indices->GetIndexType())));
        indices->Unlock(indexLock);
    }

    if (Ref<Image> image = ReadImage(record)) {
        zq::fuzz::Check(image->m_Width >= 0 && image->m_Height >= 0 && image->HasCompleteData());
        Arena arena("Arena", "Fuzz", 1 << 16, 0);
        bool owned = false;
        uint32_t length = 0;
        const uint8_t* bytes = image->GetUploadData(arena, owned, length, -1, -1, 0);
        Touch(bytes, length);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so the sanitizer sees any read past the image.
    std::vector<uint8_t> bytes(data, data + size);
    MemoryInputStream in(bytes.data(), bytes.size());
    Ref<serialization::Database> database(new serialization::Database(&in, serialization::Database::kLoadRead, true));
    if (!database->IsLoaded()) {
        return 0;
    }
    const uint32_t count = std::min<uint32_t>(database->GetObjectCount(), 64);
    for (uint32_t i = 0; i < count; ++i) {
        const serialization::Object object = database->GetObject(int32_t(i));
        if (object.IsValid()) {
            Exercise(object);
        }
    }
    return 0;
}
