// The symbol table: interning texts once per process under one lock.
#include "zq/Symbol.h"

#include "zq/Arena.h"
#include "zq/ThreadLock.h"
#include "zq/stdc/hash_map.h"

#include <cstring>
#include <mutex>

namespace zq {

namespace {

struct TextEqual
{
    bool operator()(const char* a, const char* b) const noexcept { return std::strcmp(a, b) == 0; }
};

// Entry value: the text's reference count slot, -1 for every entry.
using SymbolMap = quarrostl::hash_map<const char*, int32_t, quarrostl::hash<const char*>, TextEqual>;

constexpr uint32_t kInitialBuckets = 4096; // the prime policy makes this 4349
constexpr uint64_t kArenaPageSize = 0x10000;

const char kEmptyText[] = "";

struct SymbolState
{
    SymbolMap* mpMap = nullptr;
    ThreadLock* mpLock = nullptr;
    Arena* mpArena = nullptr;
};

SymbolState gState;
std::once_flag gInitOnce;

// The table, its lock and the arena are never freed: static destructors that run after
// this unit's may still hold and read symbols, or intern new ones.
void CreateState()
{
    gState.mpMap = new SymbolMap(kInitialBuckets);
    gState.mpLock = new ThreadLock();
    gState.mpArena = new Arena("Arena", "SymbolArena", kArenaPageSize, 0);
}

class TableLock
{
public:
    TableLock()
    {
        SymbolArena::Init();
        gState.mpLock->Lock();
    }
    ~TableLock() { gState.mpLock->Unlock(); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
};

// Copies [text, text + length) with a terminator and interns it. Short texts stay on the stack.
const char* InternRange(const char* text, size_t length)
{
    if (!text) {
        return Symbol::Intern(nullptr);
    }
    char local[256];
    if (length < sizeof(local)) {
        std::memcpy(local, text, length);
        local[length] = '\0';
        return Symbol::Intern(local);
    }
    const quarrostl::string copy(text, length);
    return Symbol::Intern(copy.c_str());
}

} // namespace

void SymbolArena::Init()
{
    std::call_once(gInitOnce, CreateState);
}

const char* Symbol::Intern(const char* text)
{
    TableLock lock;
    if (!text) {
        text = kEmptyText;
    }
    SymbolMap& map = *gState.mpMap;
    auto found = map.find(text);
    if (found != map.end()) {
        return found->first;
    }
    const size_t length = std::strlen(text);
    const char* copy = kEmptyText;
    if (length > 0) {
        char* stored = static_cast<char*>(gState.mpArena->Allocate(length + 1, 2));
        std::memcpy(stored, text, length + 1);
        copy = stored;
    }
    map.try_emplace(copy, -1);
    return copy;
}

int32_t Symbol::GetRefCount(const char* text)
{
    TableLock lock;
    const SymbolMap& map = *gState.mpMap;
    auto found = map.find(text ? text : kEmptyText);
    return found != map.end() ? found->second : -1;
}

Symbol::Symbol(const char* text, size_t length) : mpText(InternRange(text, length)) {}

Symbol::Symbol(const char* begin, const char* end)
    : mpText(InternRange(begin, begin && end > begin ? size_t(end - begin) : 0))
{}

uint32_t SymbolTable::GetBucketCount()
{
    TableLock lock;
    return uint32_t(gState.mpMap->bucket_count());
}

uint32_t SymbolTable::GetSize()
{
    TableLock lock;
    return uint32_t(gState.mpMap->size());
}

} // namespace zq
