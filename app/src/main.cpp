// Process entry of the game host on Linux: brings the engine up, runs briefly and shuts it down.
#include "zq/System.h"
#include "zq/asset/AssetManager.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    zq::SetSystemPhaseObserver([](std::string_view phase) {
        std::printf("pallo: %.*s\n", static_cast<int>(phase.size()), phase.data());
        std::fflush(stdout);
    });

    std::printf("pallo: start-up\n");
    zq::SystemInit();
    zq::SystemSetup();

    // The application's own creation (job threads, the first frames) is not part of this
    // host yet; the run only brings up the asset manager the shutdown tears down.
    std::printf("pallo: run\n");
    zq::thalo::AssetManager::Init(true);
    std::printf("pallo: asset manager ready (default collection %s)\n",
                zq::thalo::AssetManager::GetDefaultCollection() != nullptr ? "present" : "missing");

    std::printf("pallo: shutdown\n");
    zq::SystemShutdown();
    std::printf("pallo: exit\n");
    zq::SetSystemPhaseObserver(nullptr);
    return 0;
}
