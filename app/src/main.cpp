// Process entry of the game: its own run options, the application factory, then the platform's start-up.
#include "Application.h"
#include "RunLimit.h"

#include "zq/AppMain.h"
#include "zq/AppStartup.h"
#include "zq/Platform.h"
#include "zq/System.h"

#include "foundation/HostOptions.h"
#include "foundation/String.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

void PrintUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: pallo [options] [/Name:value ...]\n"
                 "  --frames N              stop after N rendered frames\n"
                 "  --seconds S             stop S seconds after the first frame\n"
                 "  --screenshot FILE       write the last presented frame to FILE as PNG\n"
                 "  --help                  show this text\n"
                 "%s"
                 "Arguments of the form /Name:value (for example /BridgePort:8991) go to the game.\n",
                 host::foundation::HostOptionsUsage());
}

// Option mistakes end the process before anything starts, with the usage and status 2.
int RefuseOptions(const std::string& error)
{
    std::fprintf(stderr, "pallo: %s\n", host::foundation::ToPrintable(error).c_str());
    PrintUsage(stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Held from the first statement, not only from the platform's start-up: a SIGTERM while the
    // options are read then waits for the host's handlers and ends in the ordered termination.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);

    Pallo::RunLimitOptions options;
    std::string error;
    if (!Pallo::ParseRunLimitOptions(argc, argv, &options, &error))
        return RefuseOptions(error);
    if (options.help) {
        PrintUsage(stdout);
        return 0;
    }
    // The host parses its options again when it starts; checked here so its mistakes get the usage too.
    host::foundation::HostOptions hostOptions;
    if (!host::foundation::ParseHostOptions(argc, argv, &hostOptions, &error))
        return RefuseOptions(error);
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
