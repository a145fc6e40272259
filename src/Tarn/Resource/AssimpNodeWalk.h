#pragma once

#include <assimp/scene.h>

#include <vector>

namespace Tarn {

/// Visits every node of an Assimp node tree, each before its children and siblings in their
/// order, without recursion (a damaged file may nest its nodes deeply).
template <typename F> void forEachAssimpNode(aiNode* root, F&& visit) {
    std::vector<aiNode*> stack{root};
    while (!stack.empty()) {
        aiNode* node = stack.back();
        stack.pop_back();
        visit(*node);
        for (unsigned i = node->mNumChildren; i-- > 0;) stack.push_back(node->mChildren[i]);
    }
}

} // namespace Tarn
