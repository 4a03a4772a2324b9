// Fuzzes opening a zip archive and reading every entry through the zip file system.
#include "zq/MemoryStream.h"
#include "zq/ZipFileSystem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Visits every node below `path`: names are single, real segments, and every way of
// reading a file agrees with the others.
void Walk(zq::ZipFileSystem& zip, const zq::String& path, int depth)
{
    Check(depth < 200);
    zip.ForEach(path, [&](const zq::String& name) {
        Check(!name.empty() && name != "." && name != ".." && name.find('/') == zq::String::npos &&
              name.find('\\') == zq::String::npos);
        const zq::String child = path + "/" + name;
        zq::FileInfo info;
        Check(zip.Stat(child, info) || !zip.IsOpen());
        const zq::Ref<zq::IInputStream> in = zip.OpenRead(child);
        const zq::Ref<zq::MemoryMap> map = zip.MapFile(child, 0, 0);
        Check(static_cast<bool>(in) == static_cast<bool>(map));
        if (in) {
            Check(!info.mIsDirectory && in->Tell() == 0 && in->GetSize() == static_cast<int64_t>(info.mSize));
            const zq::ByteVector bytes = in->ReadAll();
            Check(bytes.size() == map->GetLength());
            Check(bytes.empty() || std::memcmp(bytes.data(), map->GetData(), bytes.size()) == 0);
        }
        Check(!zip.MapFile(child, 0, 1));
        Walk(zip, child, depth + 1);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const zq::Ref<zq::MemoryInputStream> stream = zq::MakeRef<zq::MemoryInputStream>(data, size);
    const zq::Ref<zq::ZipFileSystem> zip = zq::MakeRef<zq::ZipFileSystem>(stream);
    Walk(*zip, "", 0);
    zq::FileInfo root;
    Check(zip->Stat("/", root) && root.mIsDirectory);
    Check(!zip->OpenRead("/") && !zip->OpenWrite("x"));
    return 0;
}
