// Process entry of the game: its own run options, the application factory, then the platform's start-up.
#include "Application.h"
#include "RunLimit.h"

#include "zq/AppMain.h"
#include "zq/AppStartup.h"
#include "zq/Platform.h"
#include "zq/System.h"

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    Pallo::RunLimitOptions options;
    std::string error;
    if (!Pallo::ParseRunLimitOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "pallo: %s\n", error.c_str());
        return 2;
    }
    // A screenshot needs presented frames, and the first four rendered frames are never shown.
    if (!options.screenshotPath.empty() && options.frames == 0 && options.seconds == 0.0)
        options.frames = 30;

    zq::SetSystemPhaseObserver([](std::string_view phase) {
        std::printf("pallo: %.*s\n", static_cast<int>(phase.size()), phase.data());
        std::fflush(stdout);
    });

    static Pallo::RunLimit runLimit(options);
    zq::SetApplicationFactory([]() -> zq::IApplication* {
        Pallo::Application& app = Pallo::Application::GetInstance();
        zq::Platform::Get().AddDelegate(&runLimit);
        return &app;
    });

    const int status = zq::AppMain(argc, argv);
    zq::SetSystemPhaseObserver(nullptr);
    if (status != 0)
        return status;
    std::printf("pallo: exit after %lld frames\n", static_cast<long long>(runLimit.GetFrameCount()));
    return runLimit.Succeeded() ? 0 : 1;
}
