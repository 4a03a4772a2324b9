// quarrostl::map and quarrostl::multimap: ordered maps on the red-black tree.
#pragma once

#include "zq/stdc/rbtree.h"

namespace quarrostl {

// Unique keys in comparison order.
template <class Key, class T, class Compare = std::less<Key>, class Allocator = zq::QuarroSTLAllocator>
class map : public rb_tree<Key, std::pair<const Key, T>, Compare, Allocator, detail::rb_use_first, true>
{
    using base_type = rb_tree<Key, std::pair<const Key, T>, Compare, Allocator, detail::rb_use_first, true>;

public:
    using mapped_type = T;
    using typename base_type::insert_return_type;
    using typename base_type::key_type;
    using typename base_type::value_type;

    using base_type::base_type;

    map() = default;
    map(std::initializer_list<value_type> list, const Compare& compare = Compare(),
        const Allocator& allocator = Allocator())
        : base_type(compare, allocator)
    {
        this->insert(list);
    }

    // Finds the key, or adds it with a mapped value built from args (value-initialised
    // when there are none).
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

// Equivalent keys allowed; they iterate in insertion order.
template <class Key, class T, class Compare = std::less<Key>, class Allocator = zq::QuarroSTLAllocator>
class multimap : public rb_tree<Key, std::pair<const Key, T>, Compare, Allocator, detail::rb_use_first, false>
{
    using base_type = rb_tree<Key, std::pair<const Key, T>, Compare, Allocator, detail::rb_use_first, false>;

public:
    using mapped_type = T;
    using typename base_type::value_type;

    using base_type::base_type;

    multimap() = default;
    multimap(std::initializer_list<value_type> list, const Compare& compare = Compare(),
             const Allocator& allocator = Allocator())
        : base_type(compare, allocator)
    {
        this->insert(list);
    }
};

} // namespace quarrostl
