// quarrostl::hash_map: the engine's chained hash map with unique keys.
#pragma once

#include "zq/stdc/hashtable.h"

namespace quarrostl {

// A map from Key to T over the chained hash table. An integer key hashes to itself, so its
// bucket is the key modulo the bucket count. CacheHash keeps each key's hash in its node,
// which spares rehash and lookups from hashing costly keys again.
template <class Key, class T, class Hash = hash<Key>, class Predicate = std::equal_to<Key>,
          class Allocator = zq::QuarroSTLAllocator, bool CacheHash = false>
class hash_map
    : public hashtable<Key, std::pair<const Key, T>, Allocator, detail::use_first, Predicate, Hash, CacheHash>
{
    using base_type = hashtable<Key, std::pair<const Key, T>, Allocator, detail::use_first, Predicate, Hash, CacheHash>;

public:
    using mapped_type = T;
    using typename base_type::insert_return_type;
    using typename base_type::iterator;
    using typename base_type::key_type;
    using typename base_type::size_type;
    using typename base_type::value_type;

    using base_type::base_type;

    hash_map() = default;
    hash_map(std::initializer_list<value_type> list, size_type bucketCount = 0, const Hash& h = Hash(),
             const Predicate& eq = Predicate(), const Allocator& allocator = Allocator())
        : base_type(bucketCount, h, eq, allocator)
    {
        this->insert(list);
    }

    // Finds the key, or adds it with a mapped value built from args (value-initialised,
    // so zero for numbers, when there are none). Returns the element and whether it is new.
    template <class... Args>
    insert_return_type try_emplace(const key_type& key, Args&&... args)
    {
        return this->DoTryEmplace(key, std::forward<Args>(args)...);
    }
    template <class... Args>
    insert_return_type try_emplace(key_type&& key, Args&&... args)
    {
        return this->DoTryEmplace(std::move(key), std::forward<Args>(args)...);
    }

    template <class M>
    insert_return_type insert_or_assign(const key_type& key, M&& value)
    {
        insert_return_type r = try_emplace(key, std::forward<M>(value));
        if (!r.second) {
            r.first->second = std::forward<M>(value);
        }
        return r;
    }

    mapped_type& operator[](const key_type& key) { return try_emplace(key).first->second; }
    mapped_type& operator[](key_type&& key) { return try_emplace(std::move(key)).first->second; }
};

} // namespace quarrostl
