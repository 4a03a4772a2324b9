// Arena page management, the destructor chain and markers.
#include "zq/Arena.h"

#include "zq/Alloc.h"

#include <cstring>

namespace zq {

namespace {

constexpr const char* kSourceFile = "core/src/zq/Arena";
constexpr size_t kPageHeaderSize = sizeof(Arena::Page);
constexpr size_t kRegistrationLinkOffset = 16;
constexpr size_t kRegistrationFunctionOffset = 8;

char* AlignUp(char* p, size_t alignment)
{
    const uintptr_t v = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<char*>((v + alignment - 1) & ~uintptr_t(alignment - 1));
}

size_t RoundUp(size_t n, size_t alignment)
{
    return (n + alignment - 1) & ~(alignment - 1);
}

// Whether [aligned position, + size) fits in the page; written so it cannot wrap.
bool Fits(const Arena::Page* page, size_t size, size_t alignment, char** position)
{
    char* p = AlignUp(page->mpCurrent, alignment);
    if (p < page->mpCurrent || p > page->mpDataEnd || size_t(page->mpDataEnd - p) < size) {
        return false;
    }
    *position = p;
    return true;
}

uintptr_t ReadWord(const char* at)
{
    uintptr_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void WriteWord(char* at, uintptr_t v)
{
    std::memcpy(at, &v, sizeof v);
}

bool IsPowerOfTwo(size_t v)
{
    return v && (v & (v - 1)) == 0;
}

} // namespace

Arena::Arena(const char* category, const char* name, uint64_t pageSize, uint32_t flags)
    : mpCategory(category), mpName(name), mnPageSize(pageSize), mnFlags(flags)
{}

Arena::~Arena()
{
    Clear();
}

uint32_t Arena::PageSizeShift() const
{
    const uint32_t mode = mnFlags & kPageSizeModeMask;
    if (mode == 0xE) {
        return 4;
    }
    if ((mode & 0x6) == 0x6) {
        return 3;
    }
    return mode & 0x2; // 0 or 2
}

uint64_t Arena::GetMaxPageSize() const
{
    return mnPageSize << PageSizeShift();
}

void* Arena::Allocate(size_t size, size_t alignment)
{
    if (!Assert(IsPowerOfTwo(alignment), "IsPowerOfTwo(alignment)", kSourceFile, __LINE__)) {
        alignment = 8;
    }

    if ((mnFlags & kFlagSeparateLargeBlocks) && size > GetMaxPageSize()) {
        void* block = AllocAlignedNamed(size, alignment, mpCategory, mpName, kSourceFile, 64, 0);
        char* record = static_cast<char*>(Allocate(3 * sizeof(uintptr_t), 8));
        char* address = record + 3 * sizeof(uintptr_t);
        WriteWord(record, reinterpret_cast<uintptr_t>(block));
        LinkRegistration(address, reinterpret_cast<uintptr_t>(mpDestructorHead), &FreeLargeBlock);
        return block;
    }

    char* position = nullptr;
    if (mpCurrentPage && Fits(mpCurrentPage, size, alignment, &position)) {
        mpCurrentPage->mpCurrent = position + size;
    } else {
        position = static_cast<char*>(AllocatePage(size, alignment));
    }
    mnAllocatedBytes += RoundUp(size, alignment);
    return position;
}

void* Arena::AllocatePage(size_t size, size_t alignment)
{
    char* position = nullptr;
    for (Page** link = &mpFreePages; *link; link = &(*link)->mpNext) {
        Page* page = *link;
        if (Fits(page, size, alignment, &position)) {
            page->mpCurrent = position + size;
            *link = page->mpNext;
            page->mpNext = mpCurrentPage;
            mpCurrentPage = page;
            return position;
        }
    }

    // Twice the request leaves room for more of its kind. The page must also hold the
    // block after aligning past the header, which matters for alignments above 16.
    const uint64_t maxPageSize = GetMaxPageSize();
    uint64_t length = SIZE_MAX; // unrepresentable requests reach the out-of-memory path
    if (size <= (SIZE_MAX - 96) / 2 - alignment) {
        length = uint64_t(2) * size + 96;
        if (length < maxPageSize) {
            length = maxPageSize;
        }
        if (length < kPageHeaderSize + (alignment - 1) + size) {
            length = kPageHeaderSize + (alignment - 1) + size;
        }
        if (length >= 4096) {
            length = (length + 4095) & ~uint64_t(4095);
        }
    }
    mnFlags += kPageCountUnit;
    char* raw = static_cast<char*>(Alloc(size_t(length), mpCategory, mpName, kSourceFile, 344, kAllocNoZeroFill));
    Page* page = reinterpret_cast<Page*>(raw);
    page->mpDataStart = raw + kPageHeaderSize;
    page->mpCurrent = page->mpDataStart;
    page->mpDataEnd = raw + length;
    page->mpNext = mpCurrentPage;
    mpCurrentPage = page;
    mnPageCapacity += length - kPageHeaderSize;

    Fits(page, size, alignment, &position); // holds by the sizing above
    page->mpCurrent = position + size;
    return position;
}

void* Arena::AllocateWithDestructor(size_t size, size_t alignment, DestructorFn fn)
{
    if (alignment < 8) {
        alignment = 8;
    }
    // The record sits right before the block; with a large alignment the record area grows
    // to keep the block aligned.
    const size_t header = RoundUp(2 * sizeof(uintptr_t), alignment);
    char* start = static_cast<char*>(Allocate(header + size, alignment));
    char* address = start + header;
    LinkRegistration(address, reinterpret_cast<uintptr_t>(mpDestructorHead), fn);
    return address;
}

void Arena::LinkRegistration(char* address, uintptr_t link, DestructorFn fn)
{
    WriteWord(address - kRegistrationLinkOffset, link);
    WriteWord(address - kRegistrationFunctionOffset, reinterpret_cast<uintptr_t>(fn));
    mpDestructorHead = address;
}

void Arena::FreeLargeBlock(void* address)
{
    const char* record = static_cast<char*>(address) - 3 * sizeof(uintptr_t);
    FreeAligned(reinterpret_cast<void*>(ReadWord(record)));
}

Arena::Marker* Arena::PushMarker()
{
    auto* marker = static_cast<Marker*>(Allocate(sizeof(Marker), 8));
    marker->mpArena = this;
    marker->mpPage = mpCurrentPage;
    marker->mpPosition = mpCurrentPage ? mpCurrentPage->mpCurrent : nullptr;
    // mLink and mpFunction are the record's last two words: the registration's address is
    // the end of the marker.
    LinkRegistration(reinterpret_cast<char*>(marker + 1), reinterpret_cast<uintptr_t>(mpDestructorHead) | 1u,
                     &RewindToMarker);
    return marker;
}

void Arena::RewindToMarker(void* address)
{
    Marker* marker = static_cast<Marker*>(address) - 1;
    Arena* arena = marker->mpArena;
    Page* page = arena->mpCurrentPage;
    while (page && page != marker->mpPage) {
        Page* next = page->mpNext;
        page->mpCurrent = page->mpDataStart;
        page->mpNext = arena->mpFreePages;
        arena->mpFreePages = page;
        page = next;
    }
    if (page) {
        page->mpCurrent = marker->mpPosition;
    }
    arena->mpCurrentPage = page;
}

void Arena::RunDestructorsToMarker()
{
    while (char* address = mpDestructorHead) {
        const uintptr_t link = ReadWord(address - kRegistrationLinkOffset);
        const auto fn = reinterpret_cast<DestructorFn>(ReadWord(address - kRegistrationFunctionOffset));
        // The head moves first, so a destructor that allocates from the arena links its
        // own registrations after the ones still to run.
        mpDestructorHead = reinterpret_cast<char*>(link & ~uintptr_t(1));
        fn(address);
        if (link & 1) {
            return;
        }
    }
}

void Arena::RunWholeChain()
{
    while (char* address = mpDestructorHead) {
        const uintptr_t link = ReadWord(address - kRegistrationLinkOffset);
        const auto fn = reinterpret_cast<DestructorFn>(ReadWord(address - kRegistrationFunctionOffset));
        mpDestructorHead = reinterpret_cast<char*>(link & ~uintptr_t(1));
        fn(address);
    }
}

void Arena::Reset()
{
    RunWholeChain();

    const uint32_t mode = mnFlags & kPageSizeModeMask;
    Page* page = mpCurrentPage;
    if (mode == 0) {
        // Pushing each page on the free list from the newest puts the oldest first, so the
        // same allocations after a reset land on the same addresses.
        while (page) {
            Page* next = page->mpNext;
            page->mpCurrent = page->mpDataStart;
            page->mpNext = mpFreePages;
            mpFreePages = page;
            page = next;
        }
    } else {
        const uint32_t pages = GetPageCount();
        const uint32_t shift = PageSizeShift() < pages ? PageSizeShift() : pages;
        const uint64_t keepThreshold = mnPageSize << shift;
        while (page) {
            Page* next = page->mpNext;
            page->mpCurrent = page->mpDataStart;
            if (uint64_t(page->mpDataEnd - page->mpDataStart) >= keepThreshold) {
                page->mpNext = mpFreePages;
                mpFreePages = page;
            } else if (page != mpFixedPage) {
                Free(page);
            }
            page = next;
        }
    }
    mpCurrentPage = nullptr;
    mnAllocatedBytes = 0;
}

void Arena::FreePageList(Page* page)
{
    while (page) {
        Page* next = page->mpNext;
        if (page != mpFixedPage) {
            Free(page);
        }
        page = next;
    }
}

void Arena::Clear()
{
    RunWholeChain();
    FreePageList(mpCurrentPage);
    FreePageList(mpFreePages);
    mpCurrentPage = nullptr;
    mpFreePages = nullptr;
    mnAllocatedBytes = 0;
    mnPageCapacity = 0;
    mnFlags &= 0xFFu;
}

void Arena::InitFixedPage(void* buffer, size_t length)
{
    if (!buffer) {
        return;
    }
    char* start = AlignUp(static_cast<char*>(buffer), 8);
    char* end = static_cast<char*>(buffer) + length;
    // A buffer without room for the header and a byte of data stays unused: the arena
    // then works from heap pages alone.
    if (start > end || size_t(end - start) <= kPageHeaderSize) {
        return;
    }
    Page* page = reinterpret_cast<Page*>(start);
    page->mpNext = nullptr;
    page->mpDataStart = start + kPageHeaderSize;
    page->mpCurrent = page->mpDataStart;
    page->mpDataEnd = end;
    mpCurrentPage = page;
    mpFixedPage = page;
    mnPageCapacity = uint64_t(page->mpDataEnd - page->mpDataStart);
}

void FixedArena::Init(void* buffer, size_t length)
{
    Clear();
    InitFixedPage(buffer, length);
}

void* ArenaQuarroSTLAllocator::allocate(size_t n, size_t alignment, size_t offset, int)
{
    if (!Assert(offset == 0, "offset == 0", "core/src/zq/Arena", 441)) {
        return nullptr;
    }
    if (!Assert(mpArena != nullptr, "mpArena != nullptr", "core/src/zq/Arena", __LINE__)) {
        return nullptr;
    }
    return mpArena->Allocate(n, alignment);
}

} // namespace zq
