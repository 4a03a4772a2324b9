// Start-up of the game's text services.
#include "core_plus/TextServicesStartup.h"

#include "core_plus/CipherKeys.h"
#include "core_plus/CustomTextManager.h"
#include "core_plus/localization/LocalizationService.h"
#include "locale/Locale.h"

#include "zq/Platform.h"
#include "zq/VFS.h"
#include "zq/text/ITextManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Pallo {

namespace {

void Print(const std::string& line)
{
    std::printf("pallo: %s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

void StartTextServices()
{
    zq::Platform& platform = zq::Platform::Get();
    ConfigureCipherKeys(
        platform.GetDocumentsPath().c_str(), [](const char* name) { return std::getenv(name); }, Print);

    const std::string published = std::string(platform.GetResourcePath().c_str()) + "/published";
    std::error_code error;
    zq::VFS* vfs = zq::VFS::Get();
    if (!vfs || !std::filesystem::is_directory(published, error)) {
        Print("localization: no published tree");
        return;
    }
    vfs->Mount(platform.GetFileSystem(), published.c_str(), "/published", false, true);

    // Installed before any table loads and kept for the rest of the process.
    static CustomTextManager* manager = new CustomTextManager();
    zq::ITextManager::InstallIfNone(manager);
    Localization::LocalizationService::Create();
    Localization::LocalizationService* service = Localization::LocalizationService::GetInstance();
    service->InitLanguage(nullptr);
    const bool loaded = service->LoadStringTables();
    int tables = 0;
    std::string names;
    for (const std::string& path : manager->GetTablePaths(true)) {
        ++tables;
        names += (names.empty() ? "" : ", ") + path.substr(path.find_last_of('/') + 1);
    }
    Print("localization: language " + Quarro::Locale::ToUtf8(service->GetLanguageCode()) +
          (loaded ? "" : " (no string tables)") + ", " + std::to_string(tables) + " tables: " + names);
}

} // namespace Pallo
