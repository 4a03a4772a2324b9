// The streaming-texture manager: the per-frame step that uploads textures loaded on demand.
#pragma once

#include <cstdint>

namespace zq {

// One per process, made on first use under its own lock and kept for the rest of the run.
class StreamingTextureManager
{
public:
    // Frame thread, once per rendered frame. Nothing streams yet, so the step only counts.
    static void Update();
    // Whether the manager exists, and how many steps it has run.
    static bool IsCreated();
    static int64_t GetUpdateCount();

private:
    StreamingTextureManager() = default;
    static StreamingTextureManager* Get();

    int64_t mUpdates = 0;
};

} // namespace zq
