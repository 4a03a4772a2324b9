// The completion status shared by every kind of future in the engine.
#pragma once

#include <cstdint>

namespace zq {

enum class FutureResult : int32_t
{
    Incomplete = 0,
    Failed = 1,
    Success = 2,
    Cancelled = 3,
    Max = 4, // the count of values
};

} // namespace zq
