// The stateless allocators behind the engine's containers and strings.
#pragma once

#include "zq/Alloc.h"

#include <concepts>
#include <cstddef>
#include <cstdlib>

namespace zq {

// Every allocator here is stateless: any two instances of one type compare equal and a
// block may be freed through any instance of the type that made it. The flags the
// containers pass are ignored; container storage is never zero-filled.

// Default allocator for containers.
class QuarroSTLAllocator
{
public:
    explicit QuarroSTLAllocator(const char* name = nullptr) : mpName(name) {}

    void* allocate(size_t n, int flags = 0);
    // offset must be 0; otherwise the check fails and null comes back.
    void* allocate(size_t n, size_t alignment, size_t offset, int flags = 0);
    void deallocate(void* p, size_t n);

    const char* get_name() const { return mpName; }
    void set_name(const char* name) { mpName = name; }

    static QuarroSTLAllocator& GetDefault();

    friend bool operator==(const QuarroSTLAllocator&, const QuarroSTLAllocator&) { return true; }

private:
    const char* mpName;
};

// 16-aligned storage (math types, SIMD data).
class AlignedQuarroSTLAllocator
{
public:
    explicit AlignedQuarroSTLAllocator(const char* name = nullptr) : mpName(name) {}

    void* allocate(size_t n, int flags = 0);
    void* allocate(size_t n, size_t alignment, size_t offset, int flags = 0);
    void deallocate(void* p, size_t n);

    const char* get_name() const { return mpName; }
    void set_name(const char* name) { mpName = name; }

    friend bool operator==(const AlignedQuarroSTLAllocator&, const AlignedQuarroSTLAllocator&) { return true; }

private:
    const char* mpName;
};

// Storage of the engine string.
class CStringQuarroSTLAllocator
{
public:
    explicit CStringQuarroSTLAllocator(const char* name = nullptr) : mpName(name) {}

    void* allocate(size_t n, int flags = 0);
    void* allocate(size_t n, size_t alignment, size_t offset, int flags = 0);
    void deallocate(void* p, size_t n);

    const char* get_name() const { return mpName; }
    void set_name(const char* name) { mpName = name; }

    friend bool operator==(const CStringQuarroSTLAllocator&, const CStringQuarroSTLAllocator&) { return true; }

private:
    const char* mpName;
};

// Plain malloc: the one allocator that hands a failure (null) back to its caller.
class MallocQuarroSTLAllocator
{
public:
    explicit MallocQuarroSTLAllocator(const char* name = nullptr) : mpName(name) {}

    void* allocate(size_t n, int = 0) { return std::malloc(n); }
    void* allocate(size_t n, size_t, size_t, int = 0) { return std::malloc(n); }
    void deallocate(void* p, size_t) { std::free(p); }

    const char* get_name() const { return mpName; }
    void set_name(const char* name) { mpName = name; }

    friend bool operator==(const MallocQuarroSTLAllocator&, const MallocQuarroSTLAllocator&) { return true; }

private:
    const char* mpName;
};

template <class A>
concept StatelessQuarroAllocator = requires(A a, size_t n, void* p)
{
    {
        a.allocate(n)
        } -> std::same_as<void*>;
    a.deallocate(p, n);
};

// Adapts one of the allocators above to the standard library's allocator model, for
// std containers that must take their storage from the engine.
template <class T, StatelessQuarroAllocator A = QuarroSTLAllocator>
class StdAllocator
{
public:
    using value_type = T;

    StdAllocator() noexcept = default;
    template <class U>
    StdAllocator(const StdAllocator<U, A>&) noexcept
    {}

    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T)) {
            n = size_t(-1) / sizeof(T); // unrepresentable: let the engine's failure path end it
        }
        A a;
        return static_cast<T*>(alignof(T) > 1 ? a.allocate(n * sizeof(T), alignof(T), 0) : a.allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { A().deallocate(p, n * sizeof(T)); }

    template <class U>
    struct rebind
    {
        using other = StdAllocator<U, A>;
    };

    friend bool operator==(const StdAllocator&, const StdAllocator&) noexcept { return true; }
};

} // namespace zq
