// Arenas: bump allocation from a chain of pages, with destructors and rewind markers.
//
// Invariants:
// - Pages come from zq::Alloc (not zero-filled); each starts with a 32-byte header (next
//   page, data start, current position, data end). The current page is the head of the
//   active list; pages that filled up stay behind it and are not tried again until a
//   reset. Free pages wait on their own list and are tried in list order.
// - A FixedArena's first page lives in the caller's buffer; it is never freed.
// - Destructor chain: a registration is a record just before its address A: the word at
//   A - 8 is the function, the word at A - 16 the link to the previous chain head, with
//   bit 0 set when this registration is a marker; earlier words belong to the
//   registration. The head holds A of the newest registration; running one calls the
//   function with A. Chains run newest first.
// - An arena belongs to one thread at a time; sharers lock around it themselves.
#pragma once

#include "zq/Assert.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace zq {

class Arena
{
public:
    using DestructorFn = void (*)(void* address);

    // Flag bit 0: requests above the maximum page size get a block of their own.
    // Bits 1 to 3: the page-size mode (0, 0x2, 0x6, 0xE: maximum page of 1, 4, 8, 16 page
    // sizes). Bits 8 to 31: pages allocated since the last clear.
    enum : uint32_t
    {
        kFlagSeparateLargeBlocks = 1u << 0,
        kPageSizeModeMask = 0xEu,
        kPageCountUnit = 1u << 8,
    };

    struct Page
    {
        Page* mpNext;
        char* mpDataStart;
        char* mpCurrent;
        char* mpDataEnd;
    };
    static_assert(sizeof(Page) == 32);

    // A rewind point; itself a destructor-chain registration whose function rewinds.
    struct Marker
    {
        Arena* mpArena;
        Page* mpPage;
        char* mpPosition;
        uintptr_t mLink;
        DestructorFn mpFunction;
    };

    // No page is allocated until the first allocation. category and name tag the pages
    // (they must outlive the arena).
    Arena(const char* category, const char* name, uint64_t pageSize, uint32_t flags = 0);
    // Runs every destructor and frees the pages.
    ~Arena();

    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // size bytes aligned to alignment (a power of two). Never null: heap exhaustion ends
    // the process. Memory lives until a reset, a clear or a rewind past it.
    void* Allocate(size_t size, size_t alignment = 8);

    // Allocates size bytes at alignment with a destructor registration in front of them;
    // fn(block) runs at the next reset, clear or rewind past the block.
    void* AllocateWithDestructor(size_t size, size_t alignment, DestructorFn fn);

    // Constructs a T in the arena; its destructor runs with the arena's destructor chain
    // (only registered when T has a non-trivial destructor).
    template <class T, class... Args>
    T* New(Args&&... args)
    {
        void* p;
        if constexpr (std::is_trivially_destructible_v<T>) {
            p = Allocate(sizeof(T), alignof(T));
        } else {
            p = AllocateWithDestructor(sizeof(T), alignof(T), [](void* obj) { static_cast<T*>(obj)->~T(); });
        }
        return ::new (p) T(std::forward<Args>(args)...);
    }

    uint64_t GetMaxPageSize() const;

    // Rewind point at the current position; RunDestructorsToMarker pops the newest one.
    Marker* PushMarker();
    // Runs the registrations newer than the newest marker and the marker itself, which
    // rewinds the arena to where the marker was pushed. Without a marker the whole chain runs.
    void RunDestructorsToMarker();

    // Runs every destructor and keeps the pages for reuse (see the page-size mode).
    void Reset();
    // Runs every destructor and frees every page except a FixedArena's own buffer; the
    // arena stays usable (the fixed buffer is not reused).
    void Clear();
    void Release() { Clear(); }

    // Check hook for owners before Reset and at destruction; does nothing.
    void Validate() {}

    const char* GetCategory() const { return mpCategory; }
    const char* GetName() const { return mpName; }
    uint64_t GetPageSize() const { return mnPageSize; }
    uint64_t GetAllocatedBytes() const { return mnAllocatedBytes; }
    uint64_t GetPageCapacity() const { return mnPageCapacity; }
    uint32_t GetFlags() const { return mnFlags; }
    uint32_t GetPageCount() const { return mnFlags >> 8; }
    const Page* GetCurrentPage() const { return mpCurrentPage; }

protected:
    // Installs buffer as the fixed first page (FixedArena).
    void InitFixedPage(void* buffer, size_t length);

private:
    static void FreeLargeBlock(void* address);
    static void RewindToMarker(void* address);

    void* AllocatePage(size_t size, size_t alignment);
    void LinkRegistration(char* address, uintptr_t link, DestructorFn fn);
    void RunWholeChain();
    void FreePageList(Page* page);
    uint32_t PageSizeShift() const;

    Page* mpCurrentPage = nullptr;
    Page* mpFreePages = nullptr;
    Page* mpFixedPage = nullptr;
    char* mpDestructorHead = nullptr;
    const char* mpCategory;
    const char* mpName;
    uint64_t mnPageSize;
    uint64_t mnAllocatedBytes = 0;
    uint64_t mnPageCapacity = 0;
    uint32_t mnFlags;
};

// An arena that starts in a caller-supplied buffer (typically on the stack) and spills to
// heap pages only when the buffer is full. The buffer must outlive the arena.
class FixedArena : public Arena
{
public:
    FixedArena(const char* category, const char* name, uint64_t pageSize, uint32_t flags = 0)
        : Arena(category, name, pageSize, flags)
    {}
    FixedArena(void* buffer, size_t length, const char* category, const char* name, uint64_t pageSize,
               uint32_t flags = 0)
        : Arena(category, name, pageSize, flags)
    {
        InitFixedPage(buffer, length);
    }
    ~FixedArena() { Release(); }

    // Gives an arena constructed without a buffer its fixed first page. An arena that
    // already holds pages is cleared first.
    void Init(void* buffer, size_t length);
};

// Container allocator over an arena: allocation bumps, deallocation does nothing (the
// memory comes back with the arena). Copies share the arena.
class ArenaQuarroSTLAllocator
{
public:
    explicit ArenaQuarroSTLAllocator(Arena* arena = nullptr) : mpArena(arena) {}

    void* allocate(size_t n, int flags = 0) { return allocate(n, 8, 0, flags); }
    // offset must be 0; otherwise the check fails and null comes back.
    void* allocate(size_t n, size_t alignment, size_t offset, int flags = 0);
    void deallocate(void*, size_t) {}

    Arena* get_arena() const { return mpArena; }
    void set_arena(Arena* arena) { mpArena = arena; }
    const char* get_name() const { return mpArena ? mpArena->GetName() : nullptr; }

    friend bool operator==(const ArenaQuarroSTLAllocator& a, const ArenaQuarroSTLAllocator& b)
    {
        return a.mpArena == b.mpArena;
    }

private:
    Arena* mpArena;
};

} // namespace zq
