// Recursive box packing for texture pages.
#include "zq/BoxAllocator.h"

#include <utility>
#include <vector>

namespace zq {

BoxAllocator::Node::~Node()
{
    Reset();
}

void BoxAllocator::Node::Reset()
{
    // Long chains of splits (many tiny boxes) would make recursive destruction run out of
    // stack, so subtrees are torn down from an explicit worklist instead.
    std::vector<std::unique_ptr<Node>> pending;
    if (mpFirst)
        pending.push_back(std::move(mpFirst));
    if (mpSecond)
        pending.push_back(std::move(mpSecond));
    while (!pending.empty()) {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        if (node->mpFirst)
            pending.push_back(std::move(node->mpFirst));
        if (node->mpSecond)
            pending.push_back(std::move(node->mpSecond));
    }
    mUsed = false;
}

BoxAllocator::Node* BoxAllocator::Node::Insert(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return nullptr;

    Node* node = this;
    while (node->mpFirst && node->mpSecond) {
        if (Node* placed = node->mpFirst->Insert(width, height))
            return placed;
        node = node->mpSecond.get();
    }

    const Rect& r = node->mRect;
    if (node->mUsed || r.width < width || r.height < height)
        return nullptr;
    if (r.width == width && r.height == height) {
        node->mUsed = true;
        return node;
    }

    const int32_t dw = r.width - width;
    const int32_t dh = r.height - height;
    if (dh < dw) {
        node->mpFirst = std::make_unique<Node>(r.x, r.y, width, r.height);
        node->mpSecond = std::make_unique<Node>(r.x + width, r.y, r.width - width, r.height);
    } else {
        node->mpFirst = std::make_unique<Node>(r.x, r.y, r.width, height);
        node->mpSecond = std::make_unique<Node>(r.x, r.y + height, r.width, r.height - height);
    }
    return node->mpFirst->Insert(width, height);
}

bool BoxAllocator::Allocate(int32_t width, int32_t height, Rect& outRect)
{
    Node* node = mRoot.Insert(width, height);
    if (!node)
        return false;
    outRect = node->GetRect();
    return true;
}

} // namespace zq
