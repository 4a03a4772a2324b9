// The chained hash table behind quarrostl::hash_map and quarrostl::hash_set.
//
// Invariants:
// - The bucket array holds mnBucketCount heads plus one extra entry, the all-ones sentinel
//   pointer, so iteration scans forward without a bounds check and stops at the sentinel.
// - A table that never held an element points at a shared static array of one empty
//   bucket and its sentinel (bucket count 1); it is never written and never freed. The
//   first insert always replaces it, because the policy counts it as zero buckets.
// - A key lives in bucket hash(key) % mnBucketCount. New nodes go to the head of their
//   chain; rehash moves nodes bucket by bucket from the front of each chain to the head
//   of their new chain, so chains reverse on every rehash. Iteration order is bucket by
//   bucket, chain order within a bucket, and callers may rely on it.
// - Erase and clear never shrink the bucket array.
#pragma once

#include "zq/QuarroSTLAllocator.h"
#include "zq/stdc/HashPolicy.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quarrostl {

// ---------------------------------------------------------------------------
// Hash functors
// ---------------------------------------------------------------------------

// 32-bit FNV-1 over bytes taken as signed characters (a byte above 0x7F is sign-extended
// before the XOR), the hash of every text-keyed table.
inline uint32_t HashTextFnv1(const char* p, size_t n)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) {
        h = (h * 16777619u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(p[i])));
    }
    return h;
}

template <class T, class Enable = void>
struct hash;

// Integers and enums hash to their own value, so an integer key's bucket is the key
// modulo the bucket count.
template <class T>
struct hash<T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
{
    size_t operator()(T v) const noexcept { return static_cast<size_t>(v); }
};

template <class T>
struct hash<T*>
{
    size_t operator()(const T* p) const noexcept { return reinterpret_cast<size_t>(p); }
};

// NUL-terminated texts hash by content; a null text hashes like the empty one.
template <>
struct hash<const char*>
{
    size_t operator()(const char* s) const noexcept
    {
        return s ? HashTextFnv1(s, std::char_traits<char>::length(s)) : HashTextFnv1("", 0);
    }
};

template <>
struct hash<char*> : hash<const char*>
{
};

template <class Traits, class Alloc>
struct hash<std::basic_string<char, Traits, Alloc>>
{
    size_t operator()(const std::basic_string<char, Traits, Alloc>& s) const noexcept
    {
        return HashTextFnv1(s.data(), s.size());
    }
};

template <>
struct hash<std::string_view>
{
    size_t operator()(std::string_view s) const noexcept { return HashTextFnv1(s.data(), s.size()); }
};

// ---------------------------------------------------------------------------
// Nodes and iterators
// ---------------------------------------------------------------------------

namespace detail {

template <class Value, bool CacheHash>
struct hash_node
{
    Value mValue;
    hash_node* mpNext;
};

template <class Value>
struct hash_node<Value, true>
{
    Value mValue;
    hash_node* mpNext;
    size_t mnHashCode;
};

template <class Node>
inline Node* BucketSentinel()
{
    return reinterpret_cast<Node*>(~uintptr_t(0));
}

// One array per node type, built on first use so that tables constructed during static
// initialisation already see it.
template <class Node>
Node** SharedEmptyBuckets()
{
    static Node* sBuckets[2] = {nullptr, BucketSentinel<Node>()};
    return sBuckets;
}

struct use_self
{
    template <class T>
    const T& operator()(const T& v) const noexcept
    {
        return v;
    }
};

struct use_first
{
    template <class P>
    const typename P::first_type& operator()(const P& v) const noexcept
    {
        return v.first;
    }
};

// Alignment-aware requests through the engine's allocator interface
// (allocate(n, alignment, offset, flags), deallocate(p, n)).
template <class Allocator>
void* AllocateAligned(Allocator& a, size_t n, size_t alignment)
{
    return a.allocate(n, alignment, 0, 0);
}

} // namespace detail

template <class Node, bool Const>
class hashtable_iterator
{
    template <class, class, class, class, class, class, bool>
    friend class hashtable;
    template <class, bool>
    friend class hashtable_iterator;

public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::remove_const_t<decltype(Node::mValue)>;
    using difference_type = ptrdiff_t;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;

    hashtable_iterator() = default;
    hashtable_iterator(Node* node, Node** bucket) : mpNode(node), mpBucket(bucket) {}
    // iterator converts to const_iterator
    template <bool C = Const, class = std::enable_if_t<C>>
    hashtable_iterator(const hashtable_iterator<Node, false>& it) : mpNode(it.mpNode), mpBucket(it.mpBucket)
    {}

    reference operator*() const { return mpNode->mValue; }
    pointer operator->() const { return &mpNode->mValue; }

    hashtable_iterator& operator++()
    {
        mpNode = mpNode->mpNext;
        while (!mpNode) {
            mpNode = *++mpBucket; // stops at the sentinel at the latest
        }
        return *this;
    }
    hashtable_iterator operator++(int)
    {
        hashtable_iterator old = *this;
        ++*this;
        return old;
    }

    friend bool operator==(const hashtable_iterator& a, const hashtable_iterator& b) { return a.mpNode == b.mpNode; }

    Node* get_node() const { return mpNode; }
    Node** get_bucket() const { return mpBucket; }

private:
    Node* mpNode = nullptr;
    Node** mpBucket = nullptr;
};

// ---------------------------------------------------------------------------
// hashtable
// ---------------------------------------------------------------------------

// Keys are unique. Allocator follows the engine's interface: allocate(n, alignment,
// offset, flags) and deallocate(p, n); it is stored, so arena allocators work.
template <class Key, class Value, class Allocator, class ExtractKey, class Equal, class Hash, bool CacheHash>
class hashtable
{
public:
    using key_type = Key;
    using value_type = Value;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using hasher = Hash;
    using key_equal = Equal;
    using allocator_type = Allocator;
    using reference = value_type&;
    using const_reference = const value_type&;
    using node_type = detail::hash_node<Value, CacheHash>;
    // Sets hand out only const elements: changing one could change its key.
    static constexpr bool kSetLike = std::is_same_v<ExtractKey, detail::use_self>;
    using iterator = hashtable_iterator<node_type, kSetLike>;
    using const_iterator = hashtable_iterator<node_type, true>;

    // Insert result: the node's position (node and bucket) and whether it is new.
    using insert_return_type = std::pair<iterator, bool>;

    hashtable() : hashtable(Allocator()) {}
    explicit hashtable(const Allocator& allocator) : mAllocator(allocator) {}

    // Starts with the smallest table prime not below bucketCount (at least one real
    // bucket array; 0 keeps the shared empty one).
    explicit hashtable(size_type bucketCount, const Hash& h = Hash(), const Equal& eq = Equal(),
                       const Allocator& allocator = Allocator())
        : mHash(h), mEqual(eq), mAllocator(allocator)
    {
        if (bucketCount >= 1) {
            DoRehash(mRehashPolicy.GetBucketCount(ClampCount(bucketCount)));
        }
    }

    hashtable(const hashtable& other)
        : mRehashPolicy(other.mRehashPolicy), mHash(other.mHash), mEqual(other.mEqual), mAllocator(other.mAllocator)
    {
        CopyFrom(other);
    }

    hashtable(hashtable&& other) noexcept
        : mpBucketArray(other.mpBucketArray), mnBucketCount(other.mnBucketCount), mnElementCount(other.mnElementCount),
          mRehashPolicy(other.mRehashPolicy), mHash(std::move(other.mHash)), mEqual(std::move(other.mEqual)),
          mAllocator(other.mAllocator)
    {
        other.mpBucketArray = detail::SharedEmptyBuckets<node_type>();
        other.mnBucketCount = 1;
        other.mnElementCount = 0;
        other.mRehashPolicy.mnNextResize = 0;
    }

    ~hashtable()
    {
        clear();
        FreeBuckets(mpBucketArray, mnBucketCount);
    }

    hashtable& operator=(const hashtable& other)
    {
        if (this != &other) {
            hashtable copy(other);
            swap(copy);
        }
        return *this;
    }

    hashtable& operator=(hashtable&& other) noexcept
    {
        if (this != &other) {
            hashtable moved(std::move(other));
            swap(moved);
        }
        return *this;
    }

    void swap(hashtable& other) noexcept
    {
        std::swap(mpBucketArray, other.mpBucketArray);
        std::swap(mnBucketCount, other.mnBucketCount);
        std::swap(mnElementCount, other.mnElementCount);
        std::swap(mRehashPolicy, other.mRehashPolicy);
        std::swap(mHash, other.mHash);
        std::swap(mEqual, other.mEqual);
        std::swap(mAllocator, other.mAllocator);
    }

    // --- iteration -----------------------------------------------------------

    iterator begin() noexcept
    {
        iterator it(mpBucketArray[0], mpBucketArray);
        while (!it.mpNode) {
            it.mpNode = *++it.mpBucket;
        }
        return it;
    }
    const_iterator begin() const noexcept { return const_cast<hashtable*>(this)->begin(); }
    const_iterator cbegin() const noexcept { return begin(); }
    iterator end() noexcept { return iterator(mpBucketArray[mnBucketCount], mpBucketArray + mnBucketCount); }
    const_iterator end() const noexcept { return const_cast<hashtable*>(this)->end(); }
    const_iterator cend() const noexcept { return end(); }

    // --- capacity ------------------------------------------------------------

    bool empty() const noexcept { return mnElementCount == 0; }
    size_type size() const noexcept { return mnElementCount; }
    size_type bucket_count() const noexcept { return mnBucketCount; }
    size_type bucket_size(size_type n) const noexcept
    {
        size_type count = 0;
        for (node_type* p = mpBucketArray[n]; p; p = p->mpNext) {
            ++count;
        }
        return count;
    }
    size_type bucket(const key_type& key) const { return BucketIndex(HashOf(key)); }
    float load_factor() const noexcept { return float(mnElementCount) / float(mnBucketCount); }

    float get_max_load_factor() const noexcept { return mRehashPolicy.mfMaxLoadFactor; }
    float max_load_factor() const noexcept { return mRehashPolicy.mfMaxLoadFactor; }
    // Takes effect at the next growth check. A factor that is not positive is refused:
    // it would ask for an unbounded bucket count.
    void max_load_factor(float f) noexcept
    {
        if (f > 0.0f) {
            mRehashPolicy.mfMaxLoadFactor = f;
            mRehashPolicy.mnNextResize = 0;
        }
    }
    float get_growth_factor() const noexcept { return mRehashPolicy.mfGrowthFactor; }
    // Factors below 1 would never grow the table; they are refused.
    void set_growth_factor(float f) noexcept
    {
        if (f >= 1.0f) {
            mRehashPolicy.mfGrowthFactor = f;
        }
    }
    const HashPolicy& rehash_policy() const noexcept { return mRehashPolicy; }

    // Moves every node to exactly newBucketCount buckets (at least 2; a table prime is
    // usual but not required).
    void rehash(size_type newBucketCount) { DoRehash(newBucketCount < 2 ? 2 : ClampCount(newBucketCount)); }

    // Room for n elements without growth.
    void reserve(size_type n)
    {
        const uint32_t buckets = mRehashPolicy.GetNextBucketCount(ClampCount(n));
        if (buckets > mnBucketCount || mnBucketCount == 1) {
            DoRehash(buckets);
        }
    }

    // --- lookup --------------------------------------------------------------

    iterator find(const key_type& key)
    {
        const size_t h = HashOf(key);
        node_type** bucket = mpBucketArray + BucketIndex(h);
        node_type* node = FindInChain(*bucket, key, h);
        return node ? iterator(node, bucket) : end();
    }
    const_iterator find(const key_type& key) const { return const_cast<hashtable*>(this)->find(key); }
    size_type count(const key_type& key) const { return find(key) != end() ? 1 : 0; }
    bool contains(const key_type& key) const { return find(key) != end(); }
    std::pair<iterator, iterator> equal_range(const key_type& key)
    {
        iterator it = find(key);
        if (it == end()) {
            return {it, it};
        }
        iterator next = it;
        return {it, ++next};
    }

    // --- insertion -----------------------------------------------------------

    insert_return_type insert(const value_type& v) { return emplace(v); }
    insert_return_type insert(value_type&& v) { return emplace(std::move(v)); }
    iterator insert(const_iterator, const value_type& v) { return emplace(v).first; }
    template <class InputIt>
    void insert(InputIt first, InputIt last)
    {
        for (; first != last; ++first) {
            emplace(*first);
        }
    }
    void insert(std::initializer_list<value_type> list) { insert(list.begin(), list.end()); }

    // Builds the value first (its key is needed to look it up), then drops it again when
    // the key is present.
    template <class... Args>
    insert_return_type emplace(Args&&... args)
    {
        node_type* node = AllocateNode();
        ::new (static_cast<void*>(&node->mValue)) value_type(std::forward<Args>(args)...);
        const key_type& key = ExtractKey()(node->mValue);
        const size_t h = HashOf(key);
        node_type** bucket = mpBucketArray + BucketIndex(h);
        if (node_type* existing = FindInChain(*bucket, key, h)) {
            DestroyNode(node);
            return {iterator(existing, bucket), false};
        }
        return {LinkNewNode(node, h), true};
    }

    // --- erasure -------------------------------------------------------------

    // Returns the position after the erased element.
    iterator erase(const_iterator pos)
    {
        iterator next(pos.mpNode, pos.mpBucket);
        ++next;
        node_type** link = pos.mpBucket;
        while (*link != pos.mpNode) {
            link = &(*link)->mpNext;
        }
        *link = pos.mpNode->mpNext;
        DestroyNode(pos.mpNode);
        --mnElementCount;
        return next;
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        while (first != last) {
            first = erase(first);
        }
        return iterator(last.mpNode, last.mpBucket);
    }
    size_type erase(const key_type& key)
    {
        const size_t h = HashOf(key);
        node_type** link = mpBucketArray + BucketIndex(h);
        for (; *link; link = &(*link)->mpNext) {
            if (Matches(*link, key, h)) {
                node_type* node = *link;
                *link = node->mpNext;
                DestroyNode(node);
                --mnElementCount;
                return 1;
            }
        }
        return 0;
    }

    // Frees every node; the bucket array stays.
    void clear() noexcept
    {
        for (uint32_t i = 0; i < mnBucketCount && mnElementCount; ++i) {
            node_type* node = mpBucketArray[i];
            while (node) {
                node_type* next = node->mpNext;
                DestroyNode(node);
                --mnElementCount;
                node = next;
            }
            mpBucketArray[i] = nullptr;
        }
        mnElementCount = 0;
    }

    // --- misc ----------------------------------------------------------------

    allocator_type& get_allocator() noexcept { return mAllocator; }
    const allocator_type& get_allocator() const noexcept { return mAllocator; }
    hasher hash_function() const { return mHash; }
    key_equal key_eq() const { return mEqual; }

    // Checks the structure: sentinel in place, every node in its key's bucket, the element
    // count right. For tests and debug checks.
    bool validate() const
    {
        if (mpBucketArray[mnBucketCount] != detail::BucketSentinel<node_type>()) {
            return false;
        }
        size_type count = 0;
        for (uint32_t i = 0; i < mnBucketCount; ++i) {
            for (node_type* p = mpBucketArray[i]; p; p = p->mpNext) {
                if (BucketIndex(HashOf(ExtractKey()(p->mValue))) != i) {
                    return false;
                }
                if constexpr (CacheHash) {
                    if (p->mnHashCode != HashOf(ExtractKey()(p->mValue))) {
                        return false;
                    }
                }
                ++count;
            }
        }
        return count == mnElementCount;
    }

    friend bool operator==(const hashtable& a, const hashtable& b)
    {
        if (a.size() != b.size()) {
            return false;
        }
        for (const value_type& v : a) {
            const_iterator it = b.find(ExtractKey()(v));
            if (it == b.end() || !(*it == v)) {
                return false;
            }
        }
        return true;
    }

protected:
    // The find-or-insert step: a present key returns its node; otherwise a node with the
    // key and a value-initialised mapped part goes to the head of its bucket (after the
    // table grows, when it must).
    template <class K, class... Args>
    insert_return_type DoTryEmplace(K&& key, Args&&... args)
    {
        const size_t h = HashOf(key);
        node_type** bucket = mpBucketArray + BucketIndex(h);
        if (node_type* existing = FindInChain(*bucket, key, h)) {
            return {iterator(existing, bucket), false};
        }
        node_type* node = AllocateNode();
        ::new (static_cast<void*>(&node->mValue))
            value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                       std::forward_as_tuple(std::forward<Args>(args)...));
        return {LinkNewNode(node, h), true};
    }

private:
    static uint32_t ClampCount(size_type n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n); }

    size_t HashOf(const key_type& key) const { return static_cast<size_t>(mHash(key)); }
    size_t BucketIndex(size_t h) const { return h % mnBucketCount; }

    bool Matches(const node_type* node, const key_type& key, size_t h) const
    {
        if constexpr (CacheHash) {
            if (node->mnHashCode != h) {
                return false;
            }
        }
        return mEqual(key, ExtractKey()(node->mValue));
    }

    node_type* FindInChain(node_type* node, const key_type& key, size_t h) const
    {
        for (; node; node = node->mpNext) {
            if (Matches(node, key, h)) {
                return node;
            }
        }
        return nullptr;
    }

    // Grows the table when the policy asks for it, then pushes node at the head of its chain.
    iterator LinkNewNode(node_type* node, size_t h)
    {
        const HashPolicy::RehashResult grow = mRehashPolicy.NeedsRehash(mnBucketCount, mnElementCount, 1);
        if (grow.mRehash) {
            DoRehash(grow.mBucketCount);
        }
        if constexpr (CacheHash) {
            node->mnHashCode = h;
        }
        node_type** bucket = mpBucketArray + BucketIndex(h);
        node->mpNext = *bucket;
        *bucket = node;
        ++mnElementCount;
        return iterator(node, bucket);
    }

    void DoRehash(uint32_t newBucketCount)
    {
        auto** buckets = static_cast<node_type**>(
            detail::AllocateAligned(mAllocator, (size_t(newBucketCount) + 1) * sizeof(node_type*), 8));
        for (uint32_t i = 0; i < newBucketCount; ++i) {
            buckets[i] = nullptr;
        }
        buckets[newBucketCount] = detail::BucketSentinel<node_type>();
        for (uint32_t i = 0; i < mnBucketCount; ++i) {
            while (node_type* node = mpBucketArray[i]) {
                size_t h;
                if constexpr (CacheHash) {
                    h = node->mnHashCode;
                } else {
                    h = HashOf(ExtractKey()(node->mValue));
                }
                const size_t index = h % newBucketCount;
                mpBucketArray[i] = node->mpNext;
                node->mpNext = buckets[index];
                buckets[index] = node;
            }
        }
        FreeBuckets(mpBucketArray, mnBucketCount);
        mpBucketArray = buckets;
        mnBucketCount = newBucketCount;
    }

    void FreeBuckets(node_type** buckets, uint32_t count)
    {
        if (count >= 2) {
            mAllocator.deallocate(buckets, (size_t(count) + 1) * sizeof(node_type*));
        }
    }

    void CopyFrom(const hashtable& other)
    {
        if (other.mnBucketCount < 2) {
            return;
        }
        // Same bucket count and chain order, so the copy iterates like the original.
        DoRehash(other.mnBucketCount);
        for (uint32_t i = 0; i < other.mnBucketCount; ++i) {
            node_type** tail = mpBucketArray + i;
            for (node_type* src = other.mpBucketArray[i]; src; src = src->mpNext) {
                node_type* node = AllocateNode();
                ::new (static_cast<void*>(&node->mValue)) value_type(src->mValue);
                if constexpr (CacheHash) {
                    node->mnHashCode = src->mnHashCode;
                }
                node->mpNext = nullptr;
                *tail = node;
                tail = &node->mpNext;
                ++mnElementCount;
            }
        }
    }

    node_type* AllocateNode()
    {
        return static_cast<node_type*>(detail::AllocateAligned(mAllocator, sizeof(node_type), alignof(node_type)));
    }

    void DestroyNode(node_type* node)
    {
        node->mValue.~value_type();
        mAllocator.deallocate(node, sizeof(node_type));
    }

    node_type** mpBucketArray = detail::SharedEmptyBuckets<node_type>();
    uint32_t mnBucketCount = 1;
    uint32_t mnElementCount = 0;
    HashPolicy mRehashPolicy;
    [[no_unique_address]] Hash mHash;
    [[no_unique_address]] Equal mEqual;
    [[no_unique_address]] Allocator mAllocator;
};

} // namespace quarrostl
