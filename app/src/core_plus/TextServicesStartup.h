// Start-up of the game's text services: cipher keys, the published tree, the text manager and localization.
#pragma once

namespace Pallo {

// Main thread, once, after the engine has created its file system: reads the cipher keys
// from configuration, mounts the bundle's published tree at "/published" when there is one,
// installs the game's text manager, creates the localization service, chooses the device
// language and loads its string tables. Prints the language and the loaded tables.
void StartTextServices();

} // namespace Pallo
