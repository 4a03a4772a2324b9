// The fuzz targets' check: a broken invariant aborts, which libFuzzer records as a crash.
#pragma once

#include <cstdlib>

namespace zq::fuzz {

inline void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

} // namespace zq::fuzz
