// Start-up of the game's tuning: the reduced manager, then the full one a game needs.
#pragma once

namespace Pallo {

// Main thread, after the published tree is mounted: creates the reduced tuning manager as
// the mode controller's start-up does, replaces it with the full manager as loading a
// game does, and prints the record count of every category and the single files found.
// Without a published tree it prints that and creates nothing.
void StartTuning();
// Destroys the manager at shutdown; listeners are told as on any destruction.
void StopTuning();

} // namespace Pallo
