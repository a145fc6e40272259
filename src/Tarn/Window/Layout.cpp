/*
 * Keeps the registration list and the name map behind a layout tree. Nodes enter and leave both
 * through add() and remove() as they are created, moved or destroyed. Whatever is still listed
 * when the layout dies is deleted with it.
 */
#include "Tarn/Window/Layout.h"

#include "Tarn/Window/LayoutNode.h"

#include <algorithm>

namespace Tarn {

Layout::~Layout() {
    // Each node leaves the list, its parent and its children as it goes.
    while (!mNodes.empty()) {
        // The loop ends because the node's destructor calls remove(), which shrinks the list.
        delete mNodes.back();
    }
    mNames.clear();
    mRoot = nullptr;
}

LayoutNode* Layout::getRoot() {
    if (!mRoot) {
        mRoot = new LayoutNode(this);
        mRoot->setSize(1.0f, 1.0f);
        // Relative width and height (0xC00) plus a validate bit, so size 1 by 1 fills the
        // rectangle.
        mRoot->setFlags(0xC01, true);
    }
    return mRoot;
}

LayoutNode* Layout::find(const std::string& name) const {
    auto it = mNames.find(name);
    return it != mNames.end() ? it->second : nullptr;
}

void Layout::clearChanged() {
    for (LayoutNode* node : mNodes) node->clearChanged();
}

void Layout::add(LayoutNode* node) {
    mNodes.push_back(node);
    if (node->mName[0] != '\0') mNames[node->mName] = node;
}

void Layout::remove(LayoutNode* node) {
    auto it = std::find(mNodes.begin(), mNodes.end(), node);
    if (it != mNodes.end()) mNodes.erase(it);
    if (node->mName[0] != '\0') {
        auto named = mNames.find(node->mName);
        // A later node of the same name may hold the mapping by now; it must keep it.
        if (named != mNames.end() && named->second == node) mNames.erase(named);
    }
    if (mRoot == node) mRoot = nullptr;
}

} // namespace Tarn
