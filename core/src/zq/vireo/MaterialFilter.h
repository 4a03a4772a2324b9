// The renderer's debug material filter: the interface the render side consults and the application's filter.
#pragma once

#include "zq/RefCounted.h"

namespace zq::vireo {

// Installed on the render side for one frame at a time (RenderCommand::InstallMaterialFilter).
class IMaterialFilter : public RefCounted
{
public:
    ~IMaterialFilter() override = default;
    // Whether the filter takes part in drawing this frame.
    virtual bool IsEnabled() const = 0;
};

// The debug filter the application installs every frame. Its debug-menu switches are stubs, so
// it filters nothing yet; enabled says whether it was made active.
class MaterialFilter : public IMaterialFilter
{
public:
    explicit MaterialFilter(bool enabled) : mEnabled(enabled) {}
    bool IsEnabled() const override { return mEnabled; }

private:
    bool mEnabled;
};

} // namespace zq::vireo
