// Red-black tree node operations shared by every ordered container: linking, unlinking,
// rebalancing and in-order stepping.
#include "zq/stdc/rbtree.h"

namespace quarrostl::rbtree {

namespace {

bool IsBlack(const NodeBase* node)
{
    return !node || node->mColor == kColorBlack; // missing children count as black
}

// The root is reached through the anchor (anchor->mpNodeParent); rotating at the root
// updates it there, and the new root's parent stays the anchor.
void RotateLeft(NodeBase* node, NodeBase*& root)
{
    NodeBase* pivot = node->mpNodeRight;
    node->mpNodeRight = pivot->mpNodeLeft;
    if (pivot->mpNodeLeft) {
        pivot->mpNodeLeft->mpNodeParent = node;
    }
    pivot->mpNodeParent = node->mpNodeParent;
    if (node == root) {
        root = pivot;
    } else if (node == node->mpNodeParent->mpNodeLeft) {
        node->mpNodeParent->mpNodeLeft = pivot;
    } else {
        node->mpNodeParent->mpNodeRight = pivot;
    }
    pivot->mpNodeLeft = node;
    node->mpNodeParent = pivot;
}

void RotateRight(NodeBase* node, NodeBase*& root)
{
    NodeBase* pivot = node->mpNodeLeft;
    node->mpNodeLeft = pivot->mpNodeRight;
    if (pivot->mpNodeRight) {
        pivot->mpNodeRight->mpNodeParent = node;
    }
    pivot->mpNodeParent = node->mpNodeParent;
    if (node == root) {
        root = pivot;
    } else if (node == node->mpNodeParent->mpNodeRight) {
        node->mpNodeParent->mpNodeRight = pivot;
    } else {
        node->mpNodeParent->mpNodeLeft = pivot;
    }
    pivot->mpNodeRight = node;
    node->mpNodeParent = pivot;
}

// Puts replacement (may be null) where node hangs in the tree.
void Transplant(NodeBase* node, NodeBase* replacement, NodeBase*& root)
{
    if (node == root) {
        root = replacement;
    } else if (node == node->mpNodeParent->mpNodeLeft) {
        node->mpNodeParent->mpNodeLeft = replacement;
    } else {
        node->mpNodeParent->mpNodeRight = replacement;
    }
    if (replacement) {
        replacement->mpNodeParent = node->mpNodeParent;
    }
}

} // namespace

NodeBase* MinimumChild(NodeBase* node)
{
    while (node->mpNodeLeft) {
        node = node->mpNodeLeft;
    }
    return node;
}

NodeBase* MaximumChild(NodeBase* node)
{
    while (node->mpNodeRight) {
        node = node->mpNodeRight;
    }
    return node;
}

size_t BlackCount(const NodeBase* root, const NodeBase* node)
{
    size_t count = 0;
    if (!node) {
        return 0;
    }
    for (;;) {
        if (node->mColor == kColorBlack) {
            ++count;
        }
        if (node == root) {
            return count;
        }
        node = node->mpNodeParent;
    }
}

NodeBase* NextNode(const NodeBase* node)
{
    if (node->mpNodeRight) {
        return MinimumChild(node->mpNodeRight);
    }
    NodeBase* current = const_cast<NodeBase*>(node);
    NodeBase* parent = current->mpNodeParent;
    while (current == parent->mpNodeRight) {
        current = parent;
        parent = parent->mpNodeParent;
    }
    // Climbing from the rightmost node ends at the anchor, whose parent is the root and
    // whose right child is the rightmost node; that case must not step back to the root.
    return current->mpNodeRight != parent ? parent : current;
}

NodeBase* PrevNode(const NodeBase* node)
{
    NodeBase* current = const_cast<NodeBase*>(node);
    if (current->mColor == kColorRed && current->mpNodeParent && current->mpNodeParent->mpNodeParent == current) {
        return current->mpNodeRight; // the anchor: step to the rightmost node
    }
    if (!current->mpNodeParent) {
        return current; // the anchor of an empty tree has nowhere to go
    }
    if (current->mpNodeLeft) {
        return MaximumChild(current->mpNodeLeft);
    }
    NodeBase* parent = current->mpNodeParent;
    while (current == parent->mpNodeLeft) {
        current = parent;
        parent = parent->mpNodeParent;
    }
    return parent;
}

void Insert(NodeBase* node, NodeBase* parent, NodeBase* anchor, Side side)
{
    NodeBase*& root = anchor->mpNodeParent;

    node->mpNodeParent = parent;
    node->mpNodeRight = nullptr;
    node->mpNodeLeft = nullptr;
    node->mColor = kColorRed;

    if (side == kSideLeft) {
        parent->mpNodeLeft = node; // for the anchor this also makes node the leftmost
        if (parent == anchor) {
            root = node;
            anchor->mpNodeRight = node;
        } else if (parent == anchor->mpNodeLeft) {
            anchor->mpNodeLeft = node;
        }
    } else {
        parent->mpNodeRight = node;
        if (parent == anchor->mpNodeRight) {
            anchor->mpNodeRight = node;
        }
    }

    // A red node with a red parent: recolour while the uncle is red, else rotate once or twice.
    while (node != root && node->mpNodeParent->mColor == kColorRed) {
        NodeBase* p = node->mpNodeParent;
        NodeBase* grandparent = p->mpNodeParent; // exists: a red parent is never the root
        if (p == grandparent->mpNodeLeft) {
            NodeBase* uncle = grandparent->mpNodeRight;
            if (!IsBlack(uncle)) {
                p->mColor = kColorBlack;
                uncle->mColor = kColorBlack;
                grandparent->mColor = kColorRed;
                node = grandparent;
            } else {
                if (node == p->mpNodeRight) {
                    node = p;
                    RotateLeft(node, root);
                    p = node->mpNodeParent;
                }
                p->mColor = kColorBlack;
                grandparent->mColor = kColorRed;
                RotateRight(grandparent, root);
            }
        } else {
            NodeBase* uncle = grandparent->mpNodeLeft;
            if (!IsBlack(uncle)) {
                p->mColor = kColorBlack;
                uncle->mColor = kColorBlack;
                grandparent->mColor = kColorRed;
                node = grandparent;
            } else {
                if (node == p->mpNodeLeft) {
                    node = p;
                    RotateRight(node, root);
                    p = node->mpNodeParent;
                }
                p->mColor = kColorBlack;
                grandparent->mColor = kColorRed;
                RotateLeft(grandparent, root);
            }
        }
    }
    root->mColor = kColorBlack;
}

void Erase(NodeBase* node, NodeBase* anchor)
{
    NodeBase*& root = anchor->mpNodeParent;

    // The leftmost node has no left child and the rightmost none on the right, so their
    // neighbours are found before the tree changes: the subtree's end or the parent
    // (the anchor when the tree empties).
    if (anchor->mpNodeLeft == node) {
        anchor->mpNodeLeft = node->mpNodeRight ? MinimumChild(node->mpNodeRight) : node->mpNodeParent;
    }
    if (anchor->mpNodeRight == node) {
        anchor->mpNodeRight = node->mpNodeLeft ? MaximumChild(node->mpNodeLeft) : node->mpNodeParent;
    }

    // child takes the place of the node that leaves its position; childParent tracks its
    // parent since child may be null.
    NodeBase* child;
    NodeBase* childParent;
    char removedColor = node->mColor;
    if (!node->mpNodeLeft) {
        child = node->mpNodeRight;
        childParent = node->mpNodeParent;
        Transplant(node, child, root);
    } else if (!node->mpNodeRight) {
        child = node->mpNodeLeft;
        childParent = node->mpNodeParent;
        Transplant(node, child, root);
    } else {
        // Two children: the in-order successor moves into node's place and takes its colour.
        NodeBase* successor = MinimumChild(node->mpNodeRight);
        removedColor = successor->mColor;
        child = successor->mpNodeRight;
        if (successor->mpNodeParent == node) {
            childParent = successor;
        } else {
            childParent = successor->mpNodeParent;
            Transplant(successor, child, root);
            successor->mpNodeRight = node->mpNodeRight;
            successor->mpNodeRight->mpNodeParent = successor;
        }
        Transplant(node, successor, root);
        successor->mpNodeLeft = node->mpNodeLeft;
        successor->mpNodeLeft->mpNodeParent = successor;
        successor->mColor = node->mColor;
    }

    if (removedColor != kColorBlack) {
        return;
    }

    // A black node left its path: child carries an extra black, pushed up or resolved by
    // rotations around its sibling.
    while (child != root && IsBlack(child)) {
        if (child == childParent->mpNodeLeft) {
            NodeBase* sibling = childParent->mpNodeRight;
            if (!IsBlack(sibling)) {
                sibling->mColor = kColorBlack;
                childParent->mColor = kColorRed;
                RotateLeft(childParent, root);
                sibling = childParent->mpNodeRight;
            }
            if (IsBlack(sibling->mpNodeLeft) && IsBlack(sibling->mpNodeRight)) {
                sibling->mColor = kColorRed;
                child = childParent;
                childParent = childParent->mpNodeParent;
            } else {
                if (IsBlack(sibling->mpNodeRight)) {
                    sibling->mpNodeLeft->mColor = kColorBlack;
                    sibling->mColor = kColorRed;
                    RotateRight(sibling, root);
                    sibling = childParent->mpNodeRight;
                }
                sibling->mColor = childParent->mColor;
                childParent->mColor = kColorBlack;
                sibling->mpNodeRight->mColor = kColorBlack;
                RotateLeft(childParent, root);
                child = root;
            }
        } else {
            NodeBase* sibling = childParent->mpNodeLeft;
            if (!IsBlack(sibling)) {
                sibling->mColor = kColorBlack;
                childParent->mColor = kColorRed;
                RotateRight(childParent, root);
                sibling = childParent->mpNodeLeft;
            }
            if (IsBlack(sibling->mpNodeRight) && IsBlack(sibling->mpNodeLeft)) {
                sibling->mColor = kColorRed;
                child = childParent;
                childParent = childParent->mpNodeParent;
            } else {
                if (IsBlack(sibling->mpNodeLeft)) {
                    sibling->mpNodeRight->mColor = kColorBlack;
                    sibling->mColor = kColorRed;
                    RotateLeft(sibling, root);
                    sibling = childParent->mpNodeLeft;
                }
                sibling->mColor = childParent->mColor;
                childParent->mColor = kColorBlack;
                sibling->mpNodeLeft->mColor = kColorBlack;
                RotateRight(childParent, root);
                child = root;
            }
        }
    }
    if (child) {
        child->mColor = kColorBlack;
    }
}

} // namespace quarrostl::rbtree
