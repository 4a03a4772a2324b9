// The streaming manager's process-wide listener signals.
#pragma once

#include "core_plus/Signal.h"

namespace Pallo::Streaming {

// Raised on the game thread each time the streaming manager has applied a change of the
// mounted content (the localization service reloads its tables on it).
Signal& GetListenerRegistry();
// Raised after a tuning reload.
Signal& GetMountChangedRegistry();

} // namespace Pallo::Streaming
