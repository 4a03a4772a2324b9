// How long pallo runs when asked from the command line: a frame count, a time, a screenshot of the presented frame.
#pragma once

#include "zq/IPlatformDelegate.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace Pallo {

struct RunLimitOptions
{
    int64_t frames = 0;         // rendered frames before stopping; 0: no limit
    double seconds = 0.0;       // seconds after the first frame before stopping; 0: no limit
    std::string screenshotPath; // PNG of the last presented frame, written when the run stops
    bool help = false;          // "--help": show the usage and do not run
};

// Parses pallo's own options ("--frames N", "--seconds S", "--screenshot FILE", also in the
// "--name=value" form, and "--help"). "--host-" options are left for the host and every argument
// not starting with "--" (the game's "/Name:value" launch arguments) for the game. Failure: false
// with a message, also for any other "--" option.
bool ParseRunLimitOptions(int argc, char** argv, RunLimitOptions* out, std::string* error);

// A platform delegate that counts the renderer's frames and asks the host to terminate in order when
// the limit is reached, after writing the screenshot if one was asked for.
class RunLimit : public zq::IPlatformDelegate
{
public:
    explicit RunLimit(RunLimitOptions options) : mOptions(std::move(options)) {}

    // Frame thread.
    void OnRendererEndFrame() override;

    // False when a screenshot was asked for and could not be written.
    bool Succeeded() const { return mSucceeded.load(); }
    int64_t GetFrameCount() const { return mFrames.load(); }

private:
    bool WriteScreenshot();
    // The engine's own CPU time per frame so far, by phase.
    static void PrintFramePhaseTimes();

    RunLimitOptions mOptions;
    std::atomic<int64_t> mFrames{0};
    std::atomic<bool> mSucceeded{true};
    bool mStopRequested = false;
    std::chrono::steady_clock::time_point mStart;
};

} // namespace Pallo
