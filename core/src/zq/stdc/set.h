// quarrostl::set and quarrostl::multiset: ordered sets on the red-black tree.
#pragma once

#include "zq/stdc/rbtree.h"

namespace quarrostl {

// Unique values in comparison order; inserting a value equivalent to one present (neither
// orders before the other) leaves the set unchanged.
template <class Key, class Compare = std::less<Key>, class Allocator = zq::QuarroSTLAllocator>
class set : public rb_tree<Key, Key, Compare, Allocator, detail::rb_use_self, true>
{
    using base_type = rb_tree<Key, Key, Compare, Allocator, detail::rb_use_self, true>;

public:
    using typename base_type::value_type;

    using base_type::base_type;

    set() = default;
    set(std::initializer_list<value_type> list, const Compare& compare = Compare(),
        const Allocator& allocator = Allocator())
        : base_type(compare, allocator)
    {
        this->insert(list);
    }
};

// Equivalent values allowed; they iterate in insertion order.
template <class Key, class Compare = std::less<Key>, class Allocator = zq::QuarroSTLAllocator>
class multiset : public rb_tree<Key, Key, Compare, Allocator, detail::rb_use_self, false>
{
    using base_type = rb_tree<Key, Key, Compare, Allocator, detail::rb_use_self, false>;

public:
    using typename base_type::value_type;

    using base_type::base_type;

    multiset() = default;
    multiset(std::initializer_list<value_type> list, const Compare& compare = Compare(),
             const Allocator& allocator = Allocator())
        : base_type(compare, allocator)
    {
        this->insert(list);
    }
};

} // namespace quarrostl
