// The symbol table: interning texts once per process under one lock, with a lock-free index for known texts.
#include "zq/Symbol.h"

#include "zq/Arena.h"
#include "zq/ThreadLock.h"
#include "zq/stdc/hash_map.h"

#include <atomic>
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

// ---------------------------------------------------------------------------------------
// The read index: every interned text again, in an open-addressed table that readers
// probe without the lock, so interning a known text takes no lock.
//
// Invariants:
// - Only the thread holding the table lock writes the index. It fills a slot's key first
//   and publishes its text last (release), so a reader that sees a text also sees its key.
// - A filled slot never changes; a full table is replaced by a larger copy published
//   through gIndex (release). Replaced tables are never freed: readers may still probe
//   them, and they hold only texts that the new table holds too.
// - At most half of the slots are filled, so every probe ends at an empty slot.

struct IndexSlot
{
    std::atomic<uint64_t> mKey{0}; // hash in the high half, length in the low half
    std::atomic<const char*> mpText{nullptr};
};

struct Index
{
    size_t mMask = 0;
    size_t mFilled = 0; // under the table lock
    IndexSlot* mpSlots = nullptr;
    const Index* mpReplaced = nullptr; // kept, and reachable, for readers still probing it
};

constexpr size_t kInitialIndexSlots = 8192;

std::atomic<Index*> gIndex{nullptr};

// A word-at-a-time hash: FNV-1 would cost a multiply per byte.
uint32_t HashText(const char* text, size_t length)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    if (i < length) {
        uint64_t word = 0;
        std::memcpy(&word, text + i, length - i);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    }
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<uint32_t>(h >> 32);
}

uint64_t IndexKey(uint32_t hash, size_t length)
{
    return (uint64_t{hash} << 32) | static_cast<uint32_t>(length);
}

// Any thread, no lock. The interned copy of the text, or null when the index lacks it.
const char* FindInIndex(const Index* index, const char* text, size_t length, uint64_t key)
{
    for (size_t i = (key >> 32) & index->mMask;; i = (i + 1) & index->mMask) {
        const IndexSlot& slot = index->mpSlots[i];
        const char* stored = slot.mpText.load(std::memory_order_acquire);
        if (!stored) {
            return nullptr;
        }
        if (slot.mKey.load(std::memory_order_relaxed) == key && std::memcmp(stored, text, length) == 0) {
            return stored;
        }
    }
}

// Table lock held.
void PutInIndex(Index* index, const char* stored, uint64_t key)
{
    for (size_t i = (key >> 32) & index->mMask;; i = (i + 1) & index->mMask) {
        IndexSlot& slot = index->mpSlots[i];
        if (!slot.mpText.load(std::memory_order_relaxed)) {
            slot.mKey.store(key, std::memory_order_relaxed);
            slot.mpText.store(stored, std::memory_order_release);
            ++index->mFilled;
            return;
        }
    }
}

Index* NewIndex(size_t slots)
{
    auto* index = new Index();
    index->mMask = slots - 1;
    index->mpSlots = new IndexSlot[slots];
    return index;
}

// Table lock held.
void AddToIndex(const char* stored, size_t length, uint32_t hash)
{
    Index* index = gIndex.load(std::memory_order_relaxed);
    if ((index->mFilled + 1) * 2 > index->mMask + 1) {
        Index* grown = NewIndex((index->mMask + 1) * 2);
        grown->mpReplaced = index;
        for (size_t i = 0; i <= index->mMask; ++i) {
            const IndexSlot& slot = index->mpSlots[i];
            if (const char* text = slot.mpText.load(std::memory_order_relaxed)) {
                PutInIndex(grown, text, slot.mKey.load(std::memory_order_relaxed));
            }
        }
        gIndex.store(grown, std::memory_order_release);
        index = grown; // the old table stays for readers still probing it
    }
    PutInIndex(index, stored, IndexKey(hash, length));
}

// The table, its lock and the arena are never freed: static destructors that run after
// this unit's may still hold and read symbols, or intern new ones.
void CreateState()
{
    gState.mpMap = new SymbolMap(kInitialBuckets);
    gState.mpLock = new ThreadLock();
    gState.mpArena = new Arena("Arena", "SymbolArena", kArenaPageSize, 0);
    gIndex.store(NewIndex(kInitialIndexSlots), std::memory_order_release);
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
    if (!text) {
        text = kEmptyText;
    }
    const size_t length = std::strlen(text);
    const uint32_t hash = HashText(text, length);
    if (const Index* index = gIndex.load(std::memory_order_acquire)) {
        if (const char* known = FindInIndex(index, text, length, IndexKey(hash, length))) {
            return known;
        }
    }
    TableLock lock;
    SymbolMap& map = *gState.mpMap;
    auto found = map.find(text);
    if (found != map.end()) {
        return found->first;
    }
    const char* copy = kEmptyText;
    if (length > 0) {
        char* stored = static_cast<char*>(gState.mpArena->Allocate(length + 1, 2));
        std::memcpy(stored, text, length + 1);
        copy = stored;
    }
    map.try_emplace(copy, -1);
    AddToIndex(copy, length, hash);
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
