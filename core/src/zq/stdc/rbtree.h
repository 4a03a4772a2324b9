// The red-black tree behind quarrostl::map, set, multimap and multiset.
//
// Invariants:
// - Every node is red or black; the root is black; a red node has no red child; every
//   path from a node down to a missing child passes the same number of black nodes.
// - The tree owns an anchor node with the node layout: its right points at the rightmost
//   (largest) node, its left at the leftmost (smallest) node and its parent at the root.
//   The anchor is the end position and the parent of the root; it is red, which together
//   with "its parent's parent is itself" tells it apart from the root when stepping back.
// - An empty tree's anchor has no parent and points left and right at itself.
// - In-order position follows the comparison; equivalent keys of a multi container keep
//   their insertion order (a new one goes after those present).
#pragma once

#include "zq/QuarroSTLAllocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quarrostl {

namespace rbtree {

enum Color : char
{
    kColorRed = 0,
    kColorBlack = 1,
};

enum Side
{
    kSideLeft = 0,
    kSideRight = 1,
};

struct NodeBase
{
    NodeBase* mpNodeRight;
    NodeBase* mpNodeLeft;
    NodeBase* mpNodeParent;
    char mColor;
};

// Links node as the side child of parent (parent is the anchor for the first node, with
// side left), keeps the anchor's leftmost, rightmost and root current and rebalances.
void Insert(NodeBase* node, NodeBase* parent, NodeBase* anchor, Side side);

// Unlinks node (which stays allocated; the caller frees it), keeps the anchor current and
// rebalances.
void Erase(NodeBase* node, NodeBase* anchor);

// In-order successor; the rightmost node's successor is the anchor.
NodeBase* NextNode(const NodeBase* node);

// In-order predecessor; the anchor's predecessor is the rightmost node. The anchor of an
// empty tree steps to itself.
NodeBase* PrevNode(const NodeBase* node);

NodeBase* MinimumChild(NodeBase* node);
NodeBase* MaximumChild(NodeBase* node);

// Black nodes from node up to and including the root (0 for null).
size_t BlackCount(const NodeBase* root, const NodeBase* node);

} // namespace rbtree

namespace detail {

template <class Value>
struct rbtree_node : rbtree::NodeBase
{
    Value mValue;
};

struct rb_use_self
{
    template <class T>
    const T& operator()(const T& v) const noexcept
    {
        return v;
    }
};

struct rb_use_first
{
    template <class P>
    const typename P::first_type& operator()(const P& v) const noexcept
    {
        return v.first;
    }
};

} // namespace detail

template <class Value, bool Const>
class rbtree_iterator
{
    template <class, class, class, class, class, bool>
    friend class rb_tree;
    template <class, bool>
    friend class rbtree_iterator;
    using node_type = detail::rbtree_node<Value>;

public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Value;
    using difference_type = ptrdiff_t;
    using pointer = std::conditional_t<Const, const Value*, Value*>;
    using reference = std::conditional_t<Const, const Value&, Value&>;

    rbtree_iterator() = default;
    explicit rbtree_iterator(rbtree::NodeBase* node) : mpNode(node) {}
    template <bool C = Const, class = std::enable_if_t<C>>
    rbtree_iterator(const rbtree_iterator<Value, false>& it) : mpNode(it.mpNode)
    {}

    reference operator*() const { return static_cast<node_type*>(mpNode)->mValue; }
    pointer operator->() const { return &static_cast<node_type*>(mpNode)->mValue; }

    rbtree_iterator& operator++()
    {
        mpNode = rbtree::NextNode(mpNode);
        return *this;
    }
    rbtree_iterator operator++(int)
    {
        rbtree_iterator old = *this;
        mpNode = rbtree::NextNode(mpNode);
        return old;
    }
    rbtree_iterator& operator--()
    {
        mpNode = rbtree::PrevNode(mpNode);
        return *this;
    }
    rbtree_iterator operator--(int)
    {
        rbtree_iterator old = *this;
        mpNode = rbtree::PrevNode(mpNode);
        return old;
    }

    friend bool operator==(const rbtree_iterator& a, const rbtree_iterator& b) { return a.mpNode == b.mpNode; }

private:
    rbtree::NodeBase* mpNode = nullptr;
};

// The ordered container. Allocator follows the engine's interface (allocate(n, alignment,
// offset, flags), deallocate(p, n)) and is stored. UniqueKeys: an insert of a key
// equivalent to one present leaves the tree unchanged.
template <class Key, class Value, class Compare, class Allocator, class ExtractKey, bool UniqueKeys>
class rb_tree
{
public:
    using key_type = Key;
    using value_type = Value;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using key_compare = Compare;
    using allocator_type = Allocator;
    using reference = value_type&;
    using const_reference = const value_type&;
    using node_type = detail::rbtree_node<Value>;
    static constexpr bool kSetLike = std::is_same_v<ExtractKey, detail::rb_use_self>;
    using iterator = rbtree_iterator<Value, kSetLike>;
    using const_iterator = rbtree_iterator<Value, true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using insert_return_type = std::conditional_t<UniqueKeys, std::pair<iterator, bool>, iterator>;

    rb_tree() : rb_tree(Compare(), Allocator()) {}
    explicit rb_tree(const Compare& compare, const Allocator& allocator = Allocator())
        : mCompare(compare), mAllocator(allocator)
    {
        ResetAnchor();
    }
    explicit rb_tree(const Allocator& allocator) : rb_tree(Compare(), allocator) {}

    rb_tree(const rb_tree& other) : mCompare(other.mCompare), mAllocator(other.mAllocator)
    {
        ResetAnchor();
        CopyFrom(other);
    }

    rb_tree(rb_tree&& other) noexcept : mCompare(std::move(other.mCompare)), mAllocator(other.mAllocator)
    {
        ResetAnchor();
        TakeNodes(other);
    }

    ~rb_tree() { clear(); }

    rb_tree& operator=(const rb_tree& other)
    {
        if (this != &other) {
            rb_tree copy(other);
            swap(copy);
        }
        return *this;
    }

    rb_tree& operator=(rb_tree&& other) noexcept
    {
        if (this != &other) {
            rb_tree moved(std::move(other));
            swap(moved);
        }
        return *this;
    }

    void swap(rb_tree& other) noexcept
    {
        const rbtree::NodeBase mine = mAnchor;
        const size_type mySize = mnSize;
        ResetAnchor();
        AdoptAnchor(other.mAnchor, other.mnSize);
        other.ResetAnchor();
        other.AdoptAnchor(mine, mySize);
        std::swap(mCompare, other.mCompare);
        std::swap(mAllocator, other.mAllocator);
    }

    // --- iteration -----------------------------------------------------------

    iterator begin() noexcept { return iterator(mAnchor.mpNodeLeft); }
    const_iterator begin() const noexcept { return const_iterator(const_cast<rbtree::NodeBase*>(mAnchor.mpNodeLeft)); }
    const_iterator cbegin() const noexcept { return begin(); }
    iterator end() noexcept { return iterator(&mAnchor); }
    const_iterator end() const noexcept { return const_iterator(const_cast<rbtree::NodeBase*>(&mAnchor)); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    bool empty() const noexcept { return mnSize == 0; }
    size_type size() const noexcept { return mnSize; }

    // --- lookup --------------------------------------------------------------

    // First element not ordered before key.
    iterator lower_bound(const key_type& key)
    {
        rbtree::NodeBase* result = &mAnchor;
        for (rbtree::NodeBase* node = mAnchor.mpNodeParent; node;) {
            if (!mCompare(KeyOf(node), key)) {
                result = node;
                node = node->mpNodeLeft;
            } else {
                node = node->mpNodeRight;
            }
        }
        return iterator(result);
    }
    const_iterator lower_bound(const key_type& key) const { return const_cast<rb_tree*>(this)->lower_bound(key); }

    // First element ordered after key.
    iterator upper_bound(const key_type& key)
    {
        rbtree::NodeBase* result = &mAnchor;
        for (rbtree::NodeBase* node = mAnchor.mpNodeParent; node;) {
            if (mCompare(key, KeyOf(node))) {
                result = node;
                node = node->mpNodeLeft;
            } else {
                node = node->mpNodeRight;
            }
        }
        return iterator(result);
    }
    const_iterator upper_bound(const key_type& key) const { return const_cast<rb_tree*>(this)->upper_bound(key); }

    iterator find(const key_type& key)
    {
        iterator it = lower_bound(key);
        return (it == end() || mCompare(key, KeyOf(it.mpNode))) ? end() : it;
    }
    const_iterator find(const key_type& key) const { return const_cast<rb_tree*>(this)->find(key); }

    std::pair<iterator, iterator> equal_range(const key_type& key) { return {lower_bound(key), upper_bound(key)}; }
    std::pair<const_iterator, const_iterator> equal_range(const key_type& key) const
    {
        return {lower_bound(key), upper_bound(key)};
    }

    size_type count(const key_type& key) const
    {
        if constexpr (UniqueKeys) {
            return find(key) != end() ? 1 : 0;
        } else {
            return static_cast<size_type>(std::distance(lower_bound(key), upper_bound(key)));
        }
    }
    bool contains(const key_type& key) const { return find(key) != end(); }

    // --- insertion -----------------------------------------------------------

    insert_return_type insert(const value_type& v) { return emplace(v); }
    insert_return_type insert(value_type&& v) { return emplace(std::move(v)); }
    // The position is only a hint and is not needed for correctness.
    iterator insert(const_iterator, const value_type& v) { return ToIterator(emplace(v)); }
    template <class InputIt>
    void insert(InputIt first, InputIt last)
    {
        for (; first != last; ++first) {
            emplace(*first);
        }
    }
    void insert(std::initializer_list<value_type> list) { insert(list.begin(), list.end()); }

    template <class... Args>
    insert_return_type emplace(Args&&... args)
    {
        node_type* node = CreateNode(std::forward<Args>(args)...);
        const key_type& key = ExtractKey()(node->mValue);
        const InsertPosition pos = FindInsertPosition(key);
        if constexpr (UniqueKeys) {
            if (pos.mpExisting) {
                DestroyNode(node);
                return {iterator(pos.mpExisting), false};
            }
            rbtree::Insert(node, pos.mpParent, &mAnchor, pos.mSide);
            ++mnSize;
            return {iterator(node), true};
        } else {
            rbtree::Insert(node, pos.mpParent, &mAnchor, pos.mSide);
            ++mnSize;
            return iterator(node);
        }
    }

    // --- erasure -------------------------------------------------------------

    iterator erase(const_iterator pos)
    {
        rbtree::NodeBase* node = pos.mpNode;
        iterator next(rbtree::NextNode(node));
        EraseNode(node);
        return next;
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        if (first == begin() && last == end()) {
            clear();
            return end();
        }
        while (first != last) {
            first = erase(first);
        }
        return iterator(last.mpNode);
    }
    // One descent: the end of the run of equal keys is found by stepping, not by a second
    // search, and a unique key's successor is not needed at all.
    size_type erase(const key_type& key)
    {
        if constexpr (UniqueKeys) {
            const iterator it = find(key);
            if (it == end()) {
                return 0;
            }
            EraseNode(it.mpNode);
            return 1;
        } else {
            size_type n = 0;
            for (iterator it = lower_bound(key); it != end() && !mCompare(key, KeyOf(it.mpNode)); ++n) {
                rbtree::NodeBase* node = it.mpNode;
                ++it; // before the node goes; erasing relinks nodes but never moves them
                EraseNode(node);
            }
            return n;
        }
    }

    void clear() noexcept
    {
        DestroySubtree(mAnchor.mpNodeParent);
        ResetAnchor();
    }

    // --- misc ----------------------------------------------------------------

    allocator_type& get_allocator() noexcept { return mAllocator; }
    const allocator_type& get_allocator() const noexcept { return mAllocator; }
    key_compare key_comp() const { return mCompare; }

    // Checks every red-black and bookkeeping invariant listed at the top of this file.
    // For tests and debug checks.
    bool validate() const
    {
        const rbtree::NodeBase* root = mAnchor.mpNodeParent;
        if (!root) {
            return mnSize == 0 && mAnchor.mpNodeLeft == &mAnchor && mAnchor.mpNodeRight == &mAnchor;
        }
        if (root->mColor != rbtree::kColorBlack || root->mpNodeParent != &mAnchor ||
            mAnchor.mColor != rbtree::kColorRed) {
            return false;
        }
        if (mAnchor.mpNodeLeft != rbtree::MinimumChild(const_cast<rbtree::NodeBase*>(root)) ||
            mAnchor.mpNodeRight != rbtree::MaximumChild(const_cast<rbtree::NodeBase*>(root))) {
            return false;
        }
        const size_t blackHeight = rbtree::BlackCount(root, mAnchor.mpNodeLeft);
        size_type count = 0;
        const rbtree::NodeBase* previous = nullptr;
        for (const_iterator it = begin(); it != end(); ++it) {
            const rbtree::NodeBase* node = it.mpNode;
            const rbtree::NodeBase* left = node->mpNodeLeft;
            const rbtree::NodeBase* right = node->mpNodeRight;
            if ((left && left->mpNodeParent != node) || (right && right->mpNodeParent != node)) {
                return false;
            }
            if (node->mColor == rbtree::kColorRed &&
                ((left && left->mColor == rbtree::kColorRed) || (right && right->mColor == rbtree::kColorRed))) {
                return false;
            }
            if (previous) {
                if (mCompare(KeyOf(node), KeyOf(previous))) {
                    return false; // out of order
                }
                if (UniqueKeys && !mCompare(KeyOf(previous), KeyOf(node))) {
                    return false; // equivalent keys in a unique tree
                }
            }
            previous = node;
            if (!left && !right && rbtree::BlackCount(root, node) != blackHeight) {
                return false;
            }
            ++count;
        }
        return count == mnSize;
    }

    friend bool operator==(const rb_tree& a, const rb_tree& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

protected:
    // For the maps: find the key, or add it with a mapped value built from args.
    template <class K, class... Args>
    std::pair<iterator, bool> DoTryEmplace(K&& key, Args&&... args)
    {
        const InsertPosition pos = FindInsertPosition(key);
        if (pos.mpExisting) {
            return {iterator(pos.mpExisting), false};
        }
        node_type* node = CreateNode(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                                     std::forward_as_tuple(std::forward<Args>(args)...));
        rbtree::Insert(node, pos.mpParent, &mAnchor, pos.mSide);
        ++mnSize;
        return {iterator(node), true};
    }

private:
    struct InsertPosition
    {
        rbtree::NodeBase* mpParent;
        rbtree::Side mSide;
        rbtree::NodeBase* mpExisting; // unique trees: the equivalent node already present
    };

    static const key_type& KeyOf(const rbtree::NodeBase* node)
    {
        return ExtractKey()(static_cast<const node_type*>(node)->mValue);
    }

    static iterator ToIterator(const insert_return_type& r)
    {
        if constexpr (UniqueKeys) {
            return r.first;
        } else {
            return r;
        }
    }

    // Walks down to the empty child where key belongs. For unique trees the in-order
    // predecessor of that spot is the only node that can be equivalent to key.
    InsertPosition FindInsertPosition(const key_type& key)
    {
        rbtree::NodeBase* parent = &mAnchor;
        bool goLeft = true;
        for (rbtree::NodeBase* node = mAnchor.mpNodeParent; node;) {
            parent = node;
            goLeft = mCompare(key, KeyOf(node));
            node = goLeft ? node->mpNodeLeft : node->mpNodeRight;
        }
        const rbtree::Side side = goLeft ? rbtree::kSideLeft : rbtree::kSideRight;
        if constexpr (UniqueKeys) {
            rbtree::NodeBase* before = parent;
            if (goLeft) {
                if (parent == mAnchor.mpNodeLeft) { // smallest so far, or the empty tree
                    return {parent, side, nullptr};
                }
                before = rbtree::PrevNode(parent);
            }
            if (!mCompare(KeyOf(before), key)) {
                return {parent, side, before};
            }
        }
        return {parent, side, nullptr};
    }

    void ResetAnchor()
    {
        mAnchor.mpNodeRight = &mAnchor;
        mAnchor.mpNodeLeft = &mAnchor;
        mAnchor.mpNodeParent = nullptr;
        mAnchor.mColor = rbtree::kColorRed;
        mnSize = 0;
    }

    // Moves other's nodes into this empty tree; the root's parent must follow the anchor.
    void TakeNodes(rb_tree& other)
    {
        AdoptAnchor(other.mAnchor, other.mnSize);
        other.ResetAnchor();
    }

    // Takes over the tree that anchor describes (a copy of another tree's anchor).
    void AdoptAnchor(const rbtree::NodeBase& anchor, size_type size)
    {
        if (anchor.mpNodeParent) {
            mAnchor.mpNodeParent = anchor.mpNodeParent;
            mAnchor.mpNodeLeft = anchor.mpNodeLeft;
            mAnchor.mpNodeRight = anchor.mpNodeRight;
            mAnchor.mpNodeParent->mpNodeParent = &mAnchor;
            mnSize = size;
        }
    }

    template <class... Args>
    node_type* CreateNode(Args&&... args)
    {
        auto* node = static_cast<node_type*>(mAllocator.allocate(sizeof(node_type), alignof(node_type), 0, 0));
        ::new (static_cast<void*>(&node->mValue)) value_type(std::forward<Args>(args)...);
        return node;
    }

    // Unlinks, destroys and counts out one node.
    void EraseNode(rbtree::NodeBase* node)
    {
        rbtree::Erase(node, &mAnchor);
        DestroyNode(static_cast<node_type*>(node));
        --mnSize;
    }

    void DestroyNode(node_type* node)
    {
        node->mValue.~value_type();
        mAllocator.deallocate(node, sizeof(node_type));
    }

    // Recurses right, loops left: the depth stays within the tree height.
    void DestroySubtree(rbtree::NodeBase* node)
    {
        while (node) {
            DestroySubtree(node->mpNodeRight);
            rbtree::NodeBase* left = node->mpNodeLeft;
            DestroyNode(static_cast<node_type*>(node));
            node = left;
        }
    }

    rbtree::NodeBase* CopySubtree(const rbtree::NodeBase* src, rbtree::NodeBase* parent)
    {
        node_type* node = CreateNode(static_cast<const node_type*>(src)->mValue);
        node->mColor = src->mColor;
        node->mpNodeParent = parent;
        node->mpNodeLeft = src->mpNodeLeft ? CopySubtree(src->mpNodeLeft, node) : nullptr;
        node->mpNodeRight = src->mpNodeRight ? CopySubtree(src->mpNodeRight, node) : nullptr;
        return node;
    }

    // Same shape and colours as other, so no rebalancing is needed.
    void CopyFrom(const rb_tree& other)
    {
        if (other.mAnchor.mpNodeParent) {
            mAnchor.mpNodeParent = CopySubtree(other.mAnchor.mpNodeParent, &mAnchor);
            mAnchor.mpNodeLeft = rbtree::MinimumChild(mAnchor.mpNodeParent);
            mAnchor.mpNodeRight = rbtree::MaximumChild(mAnchor.mpNodeParent);
            mnSize = other.mnSize;
        }
    }

    rbtree::NodeBase mAnchor;
    size_type mnSize = 0;
    [[no_unique_address]] Compare mCompare;
    [[no_unique_address]] Allocator mAllocator;
};

} // namespace quarrostl
