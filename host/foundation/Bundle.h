// The application bundle: its resource folder (with the "published" tree linked in) and its information values.
#pragma once

#include <map>
#include <string>

namespace host::foundation {

// The resource folder is a folder of the host's own (Folders::GetBundlePath). When a published
// tree is given at start-up, "<resource folder>/published" is made a symbolic link to it, so that
// resource paths joined with "/published/..." reach the tree as they do on the phone.
// Read-only after Configure; safe from any thread then.
class Bundle
{
public:
    // Links the published tree (absolute path made from a relative one; replaced atomically when
    // it pointed elsewhere) and sets the information values: the defaults below, then the given
    // ones. Defaults: CFBundleIdentifier "pallo.host", CFBundleVersion "1.0",
    // CFBundleShortVersionString "1.0", CFBundleDisplayName "Pallo", CFBundleName "Pallo".
    // Failure: false with reason when the published tree is not a folder or the link fails.
    bool Configure(const std::string& resourcePath, const std::string& publishedPath,
                   const std::map<std::string, std::string>& info, std::string* error);

    const std::string& GetResourcePath() const { return mResourcePath; }
    std::string GetPublishedPath() const { return mResourcePath + "/published"; }

    // An information value (Info.plist's), empty when absent.
    std::string GetInfoString(const std::string& key) const;
    bool HasInfo(const std::string& key) const { return mInfo.count(key) != 0; }

    // The path of resource name.type in the resource folder, empty when no such file or folder.
    std::string PathForResource(const std::string& name, const std::string& type) const;

private:
    std::string mResourcePath;
    std::map<std::string, std::string> mInfo;
};

} // namespace host::foundation
