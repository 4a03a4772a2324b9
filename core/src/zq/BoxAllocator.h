// Packs rectangles into a fixed page by recursive two-way splitting of free space.
#pragma once

#include <cstdint>
#include <memory>

namespace zq {

// Invariants of the node tree:
//  - a node has either no children (a leaf) or exactly two, which partition its rectangle;
//  - only leaves are ever marked used, and a used leaf is exactly the box handed out;
//  - nodes are never freed one by one: the tree only grows until Reset or destruction.
// Boxes therefore never overlap and never leave the page. Not thread-safe: one owner.
class BoxAllocator
{
public:
    struct Rect
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    class Node
    {
    public:
        Node(int32_t x, int32_t y, int32_t width, int32_t height) : mRect{x, y, width, height} {}
        virtual ~Node();

        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        // Places a width x height box first-fit in depth-first order and returns the used
        // leaf holding it, or null when no free leaf is large enough (the tree is then
        // unchanged). Negative sizes never fit.
        Node* Insert(int32_t width, int32_t height);

        // Frees the whole subtree: this node becomes one free rectangle again.
        void Reset();

        const Rect& GetRect() const { return mRect; }
        bool IsUsed() const { return mUsed; }
        const Node* GetFirstChild() const { return mpFirst.get(); }
        const Node* GetSecondChild() const { return mpSecond.get(); }

    private:
        std::unique_ptr<Node> mpFirst;
        std::unique_ptr<Node> mpSecond;
        Rect mRect;
        bool mUsed = false;
    };

    BoxAllocator(int32_t width, int32_t height) : mRoot(0, 0, width, height) {}

    // Writes the placed box to outRect and returns true, or returns false (outRect
    // untouched) when the page has no room for it.
    bool Allocate(int32_t width, int32_t height, Rect& outRect);

    // Empties the page.
    void Reset() { mRoot.Reset(); }

    const Node& GetRoot() const { return mRoot; }

private:
    Node mRoot;
};

} // namespace zq
