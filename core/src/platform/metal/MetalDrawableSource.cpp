// The process-wide drawable source of the Metal device.
#include "platform/metal/MetalDrawableSource.h"

#include <mutex>
#include <utility>

namespace zq::vireo {
namespace {

std::mutex gSourceLock;
MetalDrawableSource& Source()
{
    static MetalDrawableSource sSource; // guarded by gSourceLock
    return sSource;
}

} // namespace

void SetMetalDrawableSource(MetalDrawableSource source)
{
    MetalDrawableSource old;
    {
        std::lock_guard lock(gSourceLock);
        old = std::exchange(Source(), std::move(source));
    }
    // The old source (and what it holds) goes outside the lock.
}

std::shared_ptr<host::metal::CAMetalDrawable> NextMetalDrawable()
{
    MetalDrawableSource source;
    {
        std::lock_guard lock(gSourceLock);
        source = Source();
    }
    // Called outside the lock: a source may wait between its tries.
    return source ? source() : nullptr;
}

} // namespace zq::vireo
