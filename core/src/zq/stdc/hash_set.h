// quarrostl::hash_set: the engine's chained hash set with unique values.
#pragma once

#include "zq/stdc/hashtable.h"

namespace quarrostl {

// A set over the chained hash table; elements are const once inserted. CacheHash keeps each
// value's hash in its node.
template <class Value, class Hash = hash<Value>, class Predicate = std::equal_to<Value>,
          class Allocator = zq::QuarroSTLAllocator, bool CacheHash = false>
class hash_set : public hashtable<Value, Value, Allocator, detail::use_self, Predicate, Hash, CacheHash>
{
    using base_type = hashtable<Value, Value, Allocator, detail::use_self, Predicate, Hash, CacheHash>;

public:
    using typename base_type::size_type;
    using typename base_type::value_type;

    using base_type::base_type;

    hash_set() = default;
    hash_set(std::initializer_list<value_type> list, size_type bucketCount = 0, const Hash& h = Hash(),
             const Predicate& eq = Predicate(), const Allocator& allocator = Allocator())
        : base_type(bucketCount, h, eq, allocator)
    {
        this->insert(list);
    }
};

} // namespace quarrostl
