// The process entry of the application: the host built from the command line, run with the application delegate.
#pragma once

namespace zq {

// Parses the host options (foundation/HostOptions.h; a launch by URL or notification may be given
// there), creates the host environment and application, creates the application delegate and runs
// until the application terminates; an application stopped any other way is terminated first, so
// the engine always shuts down. Set the application factory (zq::SetApplicationFactory) before.
// Returns the process exit status: 0, 1 when the host could not start, 2 for bad options.
int AppMain(int argc, char** argv);

} // namespace zq
