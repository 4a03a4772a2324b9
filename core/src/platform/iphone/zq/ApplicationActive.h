// The process-wide application-active flag: set by the application delegate, read by the touch view.
#pragma once

namespace zq {

// False at process start; true between did-become-active and will-resign-active. Main thread.
bool IsApplicationActive();
void SetApplicationActive(bool active);

} // namespace zq
