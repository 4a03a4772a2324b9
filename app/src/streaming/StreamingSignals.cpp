// The streaming manager's process-wide listener signals, created on first use.
#include "streaming/StreamingSignals.h"

namespace Pallo::Streaming {

Signal& GetListenerRegistry()
{
    static Signal signal;
    return signal;
}

Signal& GetMountChangedRegistry()
{
    static Signal signal;
    return signal;
}

} // namespace Pallo::Streaming
