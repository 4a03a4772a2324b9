#include "keychain/Keychain.h"

#include "foundation/Environment.h"
#include "foundation/Folders.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace host::keychain {

namespace {

std::mutex gLock; // one writer of the store file in this process
std::string gFolder;
// Keychain items are small secrets; a bigger file is not ours.
constexpr size_t kMaxStoreBytes = 16u << 20;

void PutLength(Bytes& out, size_t length)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    }
}

void PutField(Bytes& out, const uint8_t* bytes, size_t size)
{
    PutLength(out, size);
    out.insert(out.end(), bytes, bytes + size);
}

struct Reader
{
    const uint8_t* p;
    size_t left;
    bool Length(uint32_t* value)
    {
        if (left < 4) {
            return false;
        }
        *value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        left -= 4;
        return true;
    }
    template <typename Container>
    bool Field(Container* out)
    {
        uint32_t size = 0;
        if (!Length(&size) || size > left) {
            return false;
        }
        out->assign(p, p + size);
        p += size;
        left -= size;
        return true;
    }
};

std::string StorePath()
{
    return GetStoreFolder() + "/" + kStoreFileName;
}

// Loads the items; a missing file is an empty store.
int Load(std::vector<Item>* items)
{
    items->clear();
    if (GetStoreFolder().empty()) {
        return kStatusIO;
    }
    const std::string path = StorePath();
    if (::access(path.c_str(), F_OK) != 0) {
        return errno == ENOENT ? kStatusSuccess : kStatusIO;
    }
    std::string bytes, error;
    if (!foundation::ReadFile(path, &bytes, &error, kMaxStoreBytes)) {
        return kStatusIO;
    }
    return DecodeItems(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), items) ? kStatusSuccess
                                                                                            : kStatusDecode;
}

int Save(const std::vector<Item>& items)
{
    const std::string folder = GetStoreFolder();
    if (folder.empty()) {
        return kStatusIO;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return kStatusIO;
    }
    ::chmod(folder.c_str(), 0700);
    const Bytes bytes = EncodeItems(items);
    std::string error;
    return foundation::WriteFileAtomically(StorePath(), std::string(bytes.begin(), bytes.end()), &error)
               ? kStatusSuccess
               : kStatusIO;
}

std::vector<Item>::iterator Find(std::vector<Item>& items, const ItemQuery& query)
{
    return std::find_if(items.begin(), items.end(), [&](const Item& item) {
        return item.accessGroup == query.accessGroup && item.identifier == query.identifier;
    });
}

// Runs an edit over the loaded items under the lock; the edit says whether to save.
template <typename Edit>
int WithItems(Edit&& edit)
{
    std::lock_guard<std::mutex> guard(gLock);
    std::vector<Item> items;
    if (int status = Load(&items); status != kStatusSuccess) {
        return status;
    }
    bool save = false;
    const int status = edit(items, &save);
    if (status == kStatusSuccess && save) {
        return Save(items);
    }
    return status;
}

} // namespace

Bytes EncodeItems(const std::vector<Item>& items)
{
    Bytes out{'Q', 'K', 'C', '1'};
    PutLength(out, items.size());
    for (const Item& item : items) {
        PutField(out, reinterpret_cast<const uint8_t*>(item.accessGroup.data()), item.accessGroup.size());
        PutField(out, reinterpret_cast<const uint8_t*>(item.identifier.data()), item.identifier.size());
        PutField(out, item.data.data(), item.data.size());
    }
    return out;
}

bool DecodeItems(const uint8_t* bytes, size_t size, std::vector<Item>* items)
{
    items->clear();
    if (size < 8 || !std::equal(bytes, bytes + 4, "QKC1")) {
        return false;
    }
    Reader reader{bytes + 4, size - 4};
    uint32_t count = 0;
    // Every item takes at least twelve bytes, so a count beyond that is damage, not a reason to reserve.
    if (!reader.Length(&count) || count > reader.left / 12) {
        return false;
    }
    items->resize(count);
    for (Item& item : *items) {
        if (!reader.Field(&item.accessGroup) || !reader.Field(&item.identifier) || !reader.Field(&item.data)) {
            items->clear();
            return false;
        }
    }
    if (reader.left != 0) {
        items->clear();
        return false;
    }
    return true;
}

void SetStoreFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(gLock);
    gFolder = folder;
}

std::string GetStoreFolder()
{
    if (!gFolder.empty()) {
        return gFolder;
    }
    std::string root;
    if (const foundation::Environment* environment = foundation::Environment::Current()) {
        root = environment->GetFolders().GetRoot();
    } else {
        root = foundation::Folders::DefaultRoot();
    }
    return root.empty() ? std::string() : root + "/Library/Keychains";
}

int ItemExists(const ItemQuery& query)
{
    return WithItems([&](std::vector<Item>& items, bool*) {
        return Find(items, query) != items.end() ? kStatusSuccess : kStatusItemNotFound;
    });
}

int ItemAdd(const ItemQuery& query, const Bytes& data)
{
    return WithItems([&](std::vector<Item>& items, bool* save) {
        if (Find(items, query) != items.end()) {
            return kStatusDuplicateItem;
        }
        items.push_back({query.accessGroup, query.identifier, data});
        *save = true;
        return kStatusSuccess;
    });
}

int ItemUpdate(const ItemQuery& query, const Bytes& data)
{
    return WithItems([&](std::vector<Item>& items, bool* save) {
        auto found = Find(items, query);
        if (found == items.end()) {
            return kStatusItemNotFound;
        }
        found->data = data;
        *save = true;
        return kStatusSuccess;
    });
}

int ItemCopy(const ItemQuery& query, Bytes* data)
{
    return WithItems([&](std::vector<Item>& items, bool*) {
        auto found = Find(items, query);
        if (found == items.end()) {
            return kStatusItemNotFound;
        }
        *data = found->data;
        return kStatusSuccess;
    });
}

int ItemDelete(const ItemQuery& query)
{
    return WithItems([&](std::vector<Item>& items, bool* save) {
        auto found = Find(items, query);
        if (found == items.end()) {
            return kStatusItemNotFound;
        }
        items.erase(found);
        *save = true;
        return kStatusSuccess;
    });
}

} // namespace host::keychain
