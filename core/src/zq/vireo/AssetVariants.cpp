// The asset-variant list and the lookup of native paths through its texture-format folders.
#include "zq/vireo/AssetVariants.h"

#include "zq/Path.h"
#include "zq/Platform.h"

#include <mutex>

namespace zq {

namespace {

std::mutex& VariantsLock()
{
    static std::mutex sLock;
    return sLock;
}

std::vector<String>& Variants()
{
    static std::vector<String> sVariants;
    return sVariants;
}

// Offset just past the first "published" that is a whole segment between separators, or npos.
size_t FindPublishedSegment(const String& path)
{
    static constexpr std::string_view kWord = "published";
    const auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
    for (size_t at = path.find(kWord.data(), 0, kWord.size()); at != String::npos;
         at = path.find(kWord.data(), at + 1, kWord.size())) {
        const size_t end = at + kWord.size();
        if (at > 0 && isSeparator(path[at - 1]) && end < path.size() && isSeparator(path[end])) {
            return end;
        }
    }
    return String::npos;
}

} // namespace

namespace vireo {

std::vector<String> GetAssetVariants()
{
    const std::lock_guard<std::mutex> lock(VariantsLock());
    return Variants();
}

void AppendAssetVariant(StringRange name)
{
    if (name.empty()) {
        return;
    }
    const std::lock_guard<std::mutex> lock(VariantsLock());
    Variants().push_back(name.ToString());
}

void ClearAssetVariants()
{
    const std::lock_guard<std::mutex> lock(VariantsLock());
    Variants().clear();
}

} // namespace vireo

String ResolveNativePath(StringRange path)
{
    if (!IsNativePath(path)) {
        return path.ToString();
    }
    String device(path.mpBegin + 1, path.size() - 1);
    IFileSystem& fileSystem = *Platform::Get().GetFileSystem();
    if (fileSystem.Exists(device)) {
        return device;
    }
    const size_t wordEnd = FindPublishedSegment(device);
    if (wordEnd == String::npos) {
        return device;
    }
    const std::vector<String> variants = vireo::GetAssetVariants();
    for (auto it = variants.rbegin(); it != variants.rend(); ++it) {
        String candidate = device;
        candidate.insert(wordEnd, "." + *it);
        if (fileSystem.Exists(candidate)) {
            return candidate;
        }
    }
    return device;
}

} // namespace zq
