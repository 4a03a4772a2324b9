// Stops the game after a number of frames or a time, optionally keeping the presented frame as a PNG.
#include "RunLimit.h"

#include "zq/ViewVireoGLES.h"
#include "zq/application/VireoApplication.h"
#include "zq/vireo/Renderer.h"

#include "eagl/EAGLFrame.h"
#include "eagl/EAGLLayer.h"
#include "foundation/String.h"
#include "uikit/Application.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace Pallo {

namespace {

// "--name value" or "--name=value"; advances i past a separate value.
bool TakeOption(int argc, char** argv, int& i, std::string_view name, std::string* value, std::string* error)
{
    std::string_view arg = argv[i];
    if (arg.substr(0, name.size()) != name)
        return false;
    if (arg.size() == name.size()) {
        if (i + 1 >= argc) {
            *error = std::string(name) + " needs a value";
            *value = {};
            return true;
        }
        *value = argv[++i];
        return true;
    }
    if (arg[name.size()] != '=')
        return false;
    *value = std::string(arg.substr(name.size() + 1));
    return true;
}

// The main view's OpenGL ES stand-in view; null when the renderer has none.
zq::ViewVireoGLES* FindMainGLESView()
{
    zq::VireoApplication* app = zq::VireoApplication::Get();
    return app != nullptr && app->GetMainView()
               ? dynamic_cast<zq::ViewVireoGLES*>(app->GetMainView()->GetNativeView().get())
               : nullptr;
}

} // namespace

bool ParseRunLimitOptions(int argc, char** argv, RunLimitOptions* out, std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (TakeOption(argc, argv, i, "--frames", &value, error)) {
            if (!error->empty())
                return false;
            const char* end = value.data() + value.size();
            auto [ptr, ec] = std::from_chars(value.data(), end, out->frames);
            if (ec != std::errc() || ptr != end || out->frames < 1) {
                *error = "--frames needs a whole number of frames above 0, not \"" + value + "\"";
                return false;
            }
        } else if (TakeOption(argc, argv, i, "--seconds", &value, error)) {
            if (!error->empty())
                return false;
            const char* end = value.data() + value.size();
            auto [ptr, ec] = std::from_chars(value.data(), end, out->seconds);
            if (ec != std::errc() || ptr != end || !(out->seconds > 0.0)) {
                *error = "--seconds needs a time in seconds above 0, not \"" + value + "\"";
                return false;
            }
        } else if (TakeOption(argc, argv, i, "--screenshot", &value, error)) {
            if (!error->empty())
                return false;
            if (value.empty()) {
                *error = "--screenshot needs a file name";
                return false;
            }
            out->screenshotPath = value;
        } else if (std::string_view arg = argv[i]; arg == "--help") {
            out->help = true;
        } else if (arg.starts_with("--") && !arg.starts_with("--host-")) {
            // A mistyped option must not pass silently as a launch argument.
            *error = "unknown option " + std::string(arg.substr(0, arg.find('=')));
            return false;
        }
    }
    return true;
}

void RunLimit::OnRendererEndFrame()
{
    const int64_t frames = mFrames.fetch_add(1) + 1;
    const auto now = std::chrono::steady_clock::now();
    if (frames == 1)
        mStart = now;
    // Headless layers keep no copy of their frames unless asked, and reading every frame back is
    // costly: with a frame limit, capture starts a few frames before the last one (those frames'
    // presents finish before the screenshot is taken); with a time limit, at once.
    const int64_t captureFrom = mOptions.frames > 0 ? std::max<int64_t>(1, mOptions.frames - 3) : 1;
    if (frames == captureFrom && !mOptions.screenshotPath.empty())
        if (zq::ViewVireoGLES* view = FindMainGLESView(); view != nullptr && view->GetLayer())
            view->GetLayer()->SetCaptureEnabled(true);
    if (mStopRequested)
        return;
    const bool framesDone = mOptions.frames > 0 && frames >= mOptions.frames;
    const bool timeDone =
        mOptions.seconds > 0.0 && std::chrono::duration<double>(now - mStart).count() >= mOptions.seconds;
    if (!framesDone && !timeDone)
        return;
    mStopRequested = true;
    if (!mOptions.screenshotPath.empty())
        mSucceeded.store(WriteScreenshot());
    std::printf("pallo: stopping after %lld frames\n", static_cast<long long>(frames));
    PrintFramePhaseTimes();
    std::fflush(stdout);
    host::uikit::Application::RequestTermination();
}

void RunLimit::PrintFramePhaseTimes()
{
    const zq::VireoApplication::FramePhaseTimes times = zq::VireoApplication::GetFramePhaseTimes();
    auto perFrame = [](double seconds, int64_t count) { return count > 0 ? seconds * 1e3 / double(count) : 0.0; };
    std::printf("pallo: engine CPU per frame: update %.3f ms, recording %.3f ms, replay %.3f ms\n",
                perFrame(times.updateSeconds, times.updates), perFrame(times.recordingSeconds, times.recordings),
                perFrame(times.replaySeconds, times.replays));
}

bool RunLimit::WriteScreenshot()
{
    zq::ViewVireoGLES* view = FindMainGLESView();
    if (view == nullptr || !view->GetLayer()) {
        std::fprintf(stderr, "pallo: no OpenGL ES view to take the screenshot from\n");
        return false;
    }
    // The render thread may be presenting right now; the frame it finishes is the one to keep.
    zq::vireo::Renderer::WaitForRenderIdle();
    host::eagl::EAGLFrame frame;
    if (!view->GetLayer()->CopyPresentedFrame(frame)) {
        std::fprintf(stderr, "pallo: no frame has been presented yet (the first frames are not shown)\n");
        return false;
    }
    if (!host::eagl::WritePng(frame, mOptions.screenshotPath)) {
        std::fprintf(stderr, "pallo: could not write %s\n",
                     host::foundation::ToPrintable(mOptions.screenshotPath).c_str());
        return false;
    }
    std::printf("pallo: screenshot %dx%d written to %s\n", frame.width, frame.height,
                host::foundation::ToPrintable(mOptions.screenshotPath).c_str());
    return true;
}

} // namespace Pallo
