// The settings store: loading, creating and rewriting "var/settings.sb" under the documents folder.
#include "zq/serialization/Settings.h"

#include "zq/Assert.h"
#include "zq/MemoryStream.h"
#include "zq/Path.h"
#include "zq/Platform.h"
#include "zq/log/Channel.h"

namespace zq::Settings {

namespace {

String& DocumentsPath()
{
    static String sPath;
    return sPath;
}

Holder& ProcessHolder()
{
    static Holder sHolder;
    return sHolder;
}

} // namespace

void SetDocumentsPath(StringRange path)
{
    DocumentsPath() = path.ToString();
}

const String& GetDocumentsPath()
{
    return DocumentsPath();
}

Holder& GetDatabase()
{
    Holder& holder = ProcessHolder();
    if (!holder) {
        Load(holder, kDefaultPath);
    }
    return holder;
}

void Release()
{
    ProcessHolder() = nullptr;
}

void Load(Holder& holder, StringRange relativePath)
{
    if (holder) {
        return;
    }
    Ref<PosixFileSystem> fileSystem = Platform::Get().GetFileSystem();
    if (!fileSystem) {
        holder = MakeRef<serialization::Database>();
        return;
    }
    Load(*fileSystem, DocumentsPath(), holder, relativePath);
}

void Load(IFileSystem& fileSystem, StringRange documentsPath, Holder& holder, StringRange relativePath)
{
    if (holder) {
        return;
    }
    // Without a documents folder the path would be relative to wherever the process runs.
    if (!documentsPath.empty()) {
        const String path = PathJoin(documentsPath, relativePath);
        Ref<IInputStream> stream = fileSystem.OpenRead(path);
        if (!stream) {
            ZQ_LOG(log::gPrintChannel, log::LogLevel::Info,
                   "Settings: no readable settings file at %s; starting with empty settings", path.c_str());
        } else {
            auto loaded = MakeRef<serialization::Database>(stream.Get(), serialization::Database::kLoadRead, true);
            stream = nullptr;
            if (loaded->IsLoaded()) {
                holder = std::move(loaded);
            } else {
                // The next save would overwrite it; keep the damaged bytes for whoever looks into it.
                String aside = path;
                aside += kCorruptSuffix;
                const bool moved = fileSystem.Move(path, aside);
                ZQ_LOG(log::gSystemChannel, log::LogLevel::Warn,
                       "Settings: %s is not a valid settings database; starting with empty settings (%s %s)",
                       path.c_str(), moved ? "kept as" : "could not be renamed to", aside.c_str());
            }
        }
    }
    if (!holder) {
        holder = MakeRef<serialization::Database>();
    }
}

serialization::Object GetObject(Holder& holder, StringRange key)
{
    if (!holder) {
        return serialization::Object();
    }
    return holder->GetRoot().GetOrCreateObject(key);
}

bool Save(const Holder& holder, StringRange relativePath)
{
    Ref<PosixFileSystem> fileSystem = Platform::Get().GetFileSystem();
    if (!fileSystem) {
        return false;
    }
    return Save(*fileSystem, DocumentsPath(), holder, relativePath);
}

bool Save(IFileSystem& fileSystem, StringRange documentsPath, const Holder& holder, StringRange relativePath)
{
    if (!holder || documentsPath.empty()) {
        return false;
    }
    // The whole image first: a database that cannot be written must not reach the file,
    // whose stream would otherwise commit what it got.
    SharedByteBuffer image;
    MemoryBufferStream memory(image);
    if (!holder->Write(&memory, false) || memory.HasError()) {
        return false;
    }
    const String path = PathJoin(documentsPath, relativePath);
    Ref<IOutputStream> stream = fileSystem.OpenWrite(path);
    if (!Assert(stream ? 1 : 0, "stream", "core/src/zq/Settings", 47)) {
        return false;
    }
    const uint64_t size = image->size();
    const bool written = stream->Write(image->data(), size) == size;
    stream->Close();
    return written && !stream->HasError();
}

bool SaveDefault()
{
    return Save(GetDatabase(), kDefaultPath);
}

void Attach(void*, const char*, const serialization::Object&, const char*) {}

} // namespace zq::Settings
