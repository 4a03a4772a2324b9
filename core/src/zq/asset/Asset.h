// zq::thalo::Asset: the base of every asset class, holding the handle the asset manager gave it.
#pragma once

#include "zq/asset/HandleTable.h"
#include "zq/reflect/Object.h"
#include "zq/reflect/Reflect.h"

#include <cstdint>

namespace zq::thalo {

// What the asset manager does with an asset whose last reference went.
enum class AssetDeletionPolicy : int32_t
{
    DestroyNow = 0,    // handle freed and object destroyed at once
    FreeHandleNow = 1, // handle freed at once, object destroyed at the next processing
    KeepPending = 2,   // handle and object released after the release ring has gone round
};

class Asset : public reflect::Value
{
public:
    ZQ_REFLECT_CLASS(Asset, reflect::Value)

    // Bytes the asset occupies; the base reports nothing.
    virtual uint64_t GetMemorySize() const { return 0; }

    // 0 until the asset manager registers the asset.
    Handle_t GetHandle() const { return mHandle; }
    void SetHandle(Handle_t handle) { mHandle = handle; }

private:
    Handle_t mHandle = 0;
};

} // namespace zq::thalo
