/*
 * Keeps each region's panels in a binary tree, whose splits own two children and whose leaves hold
 * panel keys as tabs, and edits, measures, writes and reads those trees. The helpers that edit
 * work on a node's owning pointer, so a leaf can give way to a split, or a split to its remaining
 * child, in place. A target found by `hitTest` can go to `previewRect` for its rectangle and to
 * `dock` for the move. `serialise` flattens the trees into lines addressed by path, and `restore`
 * gathers such lines before it builds nodes. A node pointer handed out by `findLeaf` or `layout`
 * lasts only until an edit deletes that node.
 */
#include "Tarn/Studio/IntegrationUI/Docking/DockModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace Tarn::Studio::IntegrationUI {

namespace {

// The index is the region number. `serialise` writes these names, so after a rename `restore`
// skips the lines saved under the old name.
constexpr const char* kNames[DockModel::kRegions] = {"root", "left", "right",
                                                     "down", "up",   "center"};
constexpr float kEdgeShare = 0.25f; // the outer share of a leaf that splits it
// The longest node path that `restore` accepts, which also bounds the recursion of `Build`.
constexpr std::size_t kMaxDepth = 32;


// Returns the pointer that owns the leaf, not the leaf itself, so that `dock` can put a split in
// its place. Splits are never matched by id, and 0 finds nothing because leaves are not given that
// id.
std::unique_ptr<DockNode>* FindSlot(std::unique_ptr<DockNode>& slot, unsigned id) {
    if (!slot) return nullptr;
    if (slot->isLeaf()) return slot->id == id ? &slot : nullptr;
    if (auto* found = FindSlot(slot->first, id)) return found;
    return FindSlot(slot->second, id);
}

DockNode* FindKey(DockNode* node, const std::string& key) {
    if (node == nullptr) return nullptr;
    if (node->isLeaf())
        return std::find(node->tabs.begin(), node->tabs.end(), key) != node->tabs.end() ? node
                                                                                        : nullptr;
    if (DockNode* found = FindKey(node->first.get(), key)) return found;
    return FindKey(node->second.get(), key);
}

// Takes the key out of the tree below `slot`; an emptied leaf goes and its sibling takes the
// parent's place. True when the key was found.
bool RemoveFrom(std::unique_ptr<DockNode>& slot, const std::string& key) {
    // The raw pointer stays usable for the checks below while `slot` still owns the node.
    DockNode* node = slot.get();
    if (node == nullptr) return false;
    if (node->isLeaf()) {
        auto it = std::find(node->tabs.begin(), node->tabs.end(), key);
        if (it == node->tabs.end()) return false;
        const int index = static_cast<int>(it - node->tabs.begin());
        node->tabs.erase(it);
        // Keeps the same tab shown when one before it goes: with tabs A B C and C shown (2),
        // removing A gives 1, still C. If the shown tab itself goes, the next one moves into its
        // index, or the clamp below picks the new last one.
        if (node->selected > index) --node->selected;
        node->selected =
                std::clamp(node->selected, 0, std::max(0, static_cast<int>(node->tabs.size()) - 1));
        // The null left here tells the calling level, or the region's root, that the leaf is gone.
        if (node->tabs.empty()) slot.reset();
        return true;
    }
    if (!RemoveFrom(node->first, key) && !RemoveFrom(node->second, key)) return false;
    // A split must not stay with one child: `isLeaf` looks only at `first`, so a split without it
    // would pass for a leaf. The move assignment releases the child before it deletes the old
    // split, so the child outlives its parent.
    if (!node->first) slot = std::move(node->second);
    else if (!node->second) slot = std::move(node->first);
    return true;
}

int CountLeaves(const DockNode* node) {
    if (node == nullptr) return 0;
    return node->isLeaf() ? 1 : CountLeaves(node->first.get()) + CountLeaves(node->second.get());
}

// Walks depth first with the first child ahead, so leaves come out left to right or top to bottom,
// and a split's bar comes before the bars nested in it. Both lists are appended to, not cleared.
void Layout(DockNode* node, const DockRect& r, float gap, std::vector<DockModel::LeafArea>& leaves,
            std::vector<DockModel::SplitterArea>* splitters) {
    if (node == nullptr) return;
    if (node->isLeaf()) {
        leaves.push_back({node, r});
        return;
    }
    DockRect a = r, b = r, bar = r;
    if (node->stacked) {
        // The gap comes off before the ratio is applied. A height of 101 with gap 4 and ratio 0.5
        // leaves room 97: the first child gets 48, the bar 4 and the second child the remaining
        // 49, so rounding down loses nothing. When the gap exceeds the height, the bar takes it
        // all and both children get 0.
        const float room = std::max(0.0f, r.h - gap);
        a.h = std::floor(room * node->ratio);
        bar.y = r.y + a.h;
        bar.h = r.h - room;
        b.y = bar.y + bar.h;
        b.h = r.h - a.h - bar.h;
    } else {
        const float room = std::max(0.0f, r.w - gap);
        a.w = std::floor(room * node->ratio);
        bar.x = r.x + a.w;
        bar.w = r.w - room;
        b.x = bar.x + bar.w;
        b.w = r.w - a.w - bar.w;
    }
    if (splitters != nullptr) splitters->push_back({node, bar, r});
    Layout(node->first.get(), a, gap, leaves, splitters);
    Layout(node->second.get(), b, gap, leaves, splitters);
}

// Gives the part of a rectangle that a new leaf on `side` would fill. For x 100 and width 200,
// Right gives x 200 and width 100; Centre gives the whole rectangle.
DockRect Half(const DockRect& r, DockSide side) {
    DockRect h = r;
    switch (side) {
    case DockSide::Left: h.w = r.w * 0.5f; break;
    case DockSide::Right:
        h.w = r.w * 0.5f;
        h.x = r.x + r.w - h.w;
        break;
    case DockSide::Top: h.h = r.h * 0.5f; break;
    case DockSide::Bottom:
        h.h = r.h * 0.5f;
        h.y = r.y + r.h - h.h;
        break;
    case DockSide::Centre: break;
    }
    return h;
}

// Writes a node before its children. The path names the way down from the root, "0" for the first
// child and "1" for the second, so the root's path is empty and "10" is the first child of the
// root's second child.
void Serialise(const DockNode* node, const char* region, const std::string& path,
               std::ostream& out) {
    if (node == nullptr) return;
    if (node->isLeaf()) {
        char line[96];
        // The id is written in hexadecimal, 26 as 0000001A, and `restore` reads it back in base
        // 16.
        std::snprintf(line, sizeof line, "Leaf=%s/%s %08X %d\n", region, path.c_str(), node->id,
                      node->selected);
        out << line;
        for (const std::string& key : node->tabs)
            out << "Tab=" << region << '/' << path << ' ' << key << '\n';
        return;
    }
    char line[96];
    std::snprintf(line, sizeof line, "Split=%s/%s %c %.4f\n", region, path.c_str(),
                  node->stacked ? 'v' : 'h', static_cast<double>(node->ratio));
    out << line;
    Serialise(node->first.get(), region, path + "0", out);
    Serialise(node->second.get(), region, path + "1", out);
}

/// What one node line said, before the tree is put together.
struct NodeLine {
    // The defaults matter when a Tab line comes before its Leaf line: the entry then exists with
    // id 0, and `Build` drops it if no Leaf line follows.
    bool split = false;
    bool stacked = false;
    float ratio = 0.5f;
    unsigned id = 0;
    int selected = 0;
    std::vector<std::string> tabs;
};

// Builds the node at `path` and everything below it, starting from the empty path. Entries whose
// parent is not a split are never reached. `seen` and `ids` are shared by all regions, so the
// first use of a key or an id wins.
std::unique_ptr<DockNode> Build(std::map<std::string, NodeLine>& lines, const std::string& path,
                                std::set<std::string>& seen, std::set<unsigned>& ids) {
    auto it = lines.find(path);
    if (it == lines.end() || path.size() > kMaxDepth) return nullptr;
    NodeLine& line = it->second;
    if (line.split) {
        auto a = Build(lines, path + "0", seen, ids);
        auto b = Build(lines, path + "1", seen, ids);
        // With one child missing, the other moves up in place of the split; with both missing, the
        // result is null and the level above does the same.
        if (!a || !b) return a ? std::move(a) : std::move(b);
        auto node = std::make_unique<DockNode>();
        node->stacked = line.stacked;
        node->ratio = DockModel::ClampRatio(line.ratio);
        node->first = std::move(a);
        node->second = std::move(b);
        return node;
    }
    // A leaf with id 0 or a repeated id is dropped before its tabs are looked at, so its keys stay
    // free for a later leaf.
    if (line.id == 0 || !ids.insert(line.id).second) return nullptr;
    auto node = std::make_unique<DockNode>();
    node->id = line.id;
    for (const std::string& key : line.tabs)
        if (seen.insert(key).second) node->tabs.push_back(key);
    if (node->tabs.empty()) {
        // No node comes of this leaf, so its id is given back for a later one.
        ids.erase(line.id);
        return nullptr;
    }
    // The list has at least one tab here, which keeps the upper bound from falling below 0.
    node->selected = std::clamp(line.selected, 0, static_cast<int>(node->tabs.size()) - 1);
    return node;
}

// The empty path is valid: it is the root.
bool ValidPath(const std::string& path) {
    return path.size() <= kMaxDepth && path.find_first_not_of("01") == std::string::npos;
}

// Fields in the layout text are separated by white space, so a key containing a space would be
// read back as two.
bool ValidKey(const std::string& key) {
    return !key.empty() && key.find_first_of(" \t\r\n") == std::string::npos;
}

} // namespace

bool DockModel::IsDockable(int region) { return region >= 1 && region <= 3; }

// Answers false for -1 as well, so `restore` can pass on the result of `regionByName` without a
// check of its own.
bool DockModel::takesPanels(int region) const {
    return mKind == Kind::Window ? region == 0 : IsDockable(region);
}

const char* DockModel::regionName(int region) const {
    if (region < 0 || region >= kRegions) return "";
    return mKind == Kind::Window ? (region == 0 ? "window" : "") : kNames[region];
}

int DockModel::regionByName(const std::string& name) const {
    // Regions without a name, such as 1 to 5 of a window's model, never match.
    for (int i = 0; i < kRegions; ++i)
        if (*regionName(i) != '\0' && name == regionName(i)) return i;
    return -1;
}

float DockModel::size(int region) const {
    return region >= 0 && region < kRegions ? mSizes[region] : 0.0f;
}

void DockModel::setSize(int region, float size) {
    if (region < 0 || region >= kRegions) return;
    // Infinity and NaN end up as 0 like negative sizes, while 20000 is cut to 16384.
    mSizes[region] = std::isfinite(size) && size > 0.0f ? std::min(size, 16384.0f) : 0.0f;
}

bool DockModel::StacksLeaves(int region) { return region == 1 || region == 2; }

float DockModel::ClampRatio(float ratio) {
    // The test has to come first, because `std::clamp` would let NaN through. Infinity gives 0.5
    // too, not 0.95.
    if (!std::isfinite(ratio)) return 0.5f;
    return std::clamp(ratio, 0.05f, 0.95f);
}

void DockModel::clear() {
    for (auto& root : mRoots) root.reset();
    for (float& size : mSizes) size = 0.0f;
    mFloating.clear();
    windows.clear();
}

// Sizes do not count: a model that holds only region sizes is empty.
bool DockModel::empty() const {
    for (const auto& root : mRoots)
        if (root) return false;
    return mFloating.empty() && windows.empty();
}

bool DockModel::appendLeaf(int region, unsigned id) {
    // The id is looked up in all regions, since `findLeaf` takes an id without a region.
    if (!takesPanels(region) || id == 0 || findLeaf(id) != nullptr) return false;
    auto leaf = std::make_unique<DockNode>();
    leaf->id = id;
    std::unique_ptr<DockNode>& root = mRoots[region];
    if (!root) {
        root = std::move(leaf);
        return true;
    }
    const int count = CountLeaves(root.get());
    auto split = std::make_unique<DockNode>();
    split->stacked = StacksLeaves(region);
    // The old tree keeps a share for each leaf it has. With two leaves split at 0.5, the new ratio
    // is 2/3, so those two get a third each and the new leaf gets the last third.
    split->ratio = static_cast<float>(count) / static_cast<float>(count + 1);
    split->first = std::move(root);
    split->second = std::move(leaf);
    root = std::move(split);
    return true;
}

bool DockModel::addTab(unsigned leaf, const std::string& key) {
    DockNode* node = findLeaf(leaf);
    // Refusing a key that already has a place keeps each panel in one place; use `dock` to move
    // one. The shown tab does not change.
    if (node == nullptr || !ValidKey(key) || leafOf(key) != nullptr || isFloating(key))
        return false;
    node->tabs.push_back(key);
    return true;
}

bool DockModel::dock(const std::string& key, const DockTarget& target, unsigned newLeaf) {
    // Every check that can refuse the move stands before `remove`, so a refused move leaves the
    // model as it was.
    if (!ValidKey(key) || !target.valid() || !takesPanels(target.region)) return false;
    DockNode* leaf = nullptr;
    if (target.leaf != 0) {
        leaf = findLeaf(target.leaf);
        if (leaf == nullptr || regionOfLeaf(target.leaf) != target.region) return false;
        const bool holds = std::find(leaf->tabs.begin(), leaf->tabs.end(), key) != leaf->tabs.end();
        if (holds && leaf->tabs.size() == 1) return false; // it would split itself
        // Dropping a tab on the middle of its own leaf only shows it; its position stays.
        if (holds && target.side == DockSide::Centre) return select(key);
    }
    // A region that holds panels takes them into its leaves or beside its whole tree.
    if (target.leaf == 0 && target.side == DockSide::Centre && mRoots[target.region]) return false;
    const bool needsLeaf = target.side != DockSide::Centre || target.leaf == 0;
    // The id is checked while the panel is still in its old place, so the id of a leaf that this
    // move would empty is refused too.
    if (needsLeaf && (newLeaf == 0 || findLeaf(newLeaf) != nullptr)) return false;

    // The key is read again after this call, so it must not be a reference to a string stored in a
    // leaf's tabs or in the floating list.
    remove(key);
    auto fresh = [&] {
        auto node = std::make_unique<DockNode>();
        node->id = newLeaf;
        node->tabs.push_back(key);
        return node;
    };
    // The owning pointer is looked up only now, because removing the key may have collapsed a
    // split and handed the target leaf to another owner.
    std::unique_ptr<DockNode>* slot = target.leaf != 0
                                              ? FindSlot(mRoots[target.region], target.leaf)
                                              : &mRoots[target.region];
    if (slot == nullptr) return false; // cannot happen: the target leaf keeps its other tabs
    // The region was empty, or the panel was all it held and `remove` has just taken its tree
    // away. The new leaf becomes the root, whatever the side.
    if (!*slot) {
        *slot = fresh();
        return true;
    }
    // Centre with a filled slot means a target leaf was given, since a whole occupied region was
    // refused above. The moved panel becomes the shown tab.
    if (target.side == DockSide::Centre) {
        (*slot)->tabs.push_back(key);
        (*slot)->selected = static_cast<int>((*slot)->tabs.size()) - 1;
        return true;
    }
    auto split = std::make_unique<DockNode>();
    split->stacked = target.side == DockSide::Top || target.side == DockSide::Bottom;
    split->ratio = 0.5f;
    // Left and Top put the new leaf first. Exactly one of the two lines below moves the old node
    // and the other makes the new leaf.
    const bool before = target.side == DockSide::Left || target.side == DockSide::Top;
    split->first = before ? fresh() : std::move(*slot);
    split->second = before ? std::move(*slot) : fresh();
    *slot = std::move(split);
    return true;
}

// Looks through the trees and then the floating list. The records in `windows` are not searched.
bool DockModel::remove(const std::string& key) {
    for (auto& root : mRoots)
        if (RemoveFrom(root, key)) return true;
    auto it = std::find(mFloating.begin(), mFloating.end(), key);
    if (it == mFloating.end()) return false;
    mFloating.erase(it);
    return true;
}

void DockModel::makeFloating(const std::string& key) {
    if (!ValidKey(key)) return;
    // Taking the key out first keeps it in one place; a panel that already floats moves to the end
    // of the list.
    remove(key);
    mFloating.push_back(key);
}

bool DockModel::isFloating(const std::string& key) const {
    return std::find(mFloating.begin(), mFloating.end(), key) != mFloating.end();
}

bool DockModel::moveTab(const std::string& key, int index) {
    DockNode* leaf = const_cast<DockNode*>(leafOf(key));
    if (leaf == nullptr) return false;
    // A copy, because the erase and insert below shift the strings. The shown panel is found again
    // by key: with A B C and B shown, moving C to 0 gives C A B and index 2.
    const std::string shown = leaf->tabs[static_cast<std::size_t>(leaf->selected)];
    leaf->tabs.erase(std::find(leaf->tabs.begin(), leaf->tabs.end(), key));
    // The index counts with the moved tab already out: moving A of A B C to 1 gives B A C. An
    // index equal to the size puts it last.
    index = std::clamp(index, 0, static_cast<int>(leaf->tabs.size()));
    leaf->tabs.insert(leaf->tabs.begin() + index, key);
    leaf->selected = static_cast<int>(std::find(leaf->tabs.begin(), leaf->tabs.end(), shown) -
                                      leaf->tabs.begin());
    return true;
}

bool DockModel::select(const std::string& key) {
    // The cast only undoes the const that `leafOf` adds; this method is not const itself.
    DockNode* leaf = const_cast<DockNode*>(leafOf(key));
    if (leaf == nullptr) return false;
    leaf->selected = static_cast<int>(std::find(leaf->tabs.begin(), leaf->tabs.end(), key) -
                                      leaf->tabs.begin());
    return true;
}

const DockNode* DockModel::leafOf(const std::string& key) const {
    for (const auto& root : mRoots)
        if (const DockNode* found = FindKey(root.get(), key)) return found;
    return nullptr;
}

int DockModel::regionOf(const std::string& key) const {
    for (int i = 0; i < kRegions; ++i)
        if (FindKey(mRoots[i].get(), key) != nullptr) return i;
    return -1;
}

const DockNode* DockModel::findLeaf(unsigned id) const {
    return const_cast<DockModel*>(this)->findLeaf(id);
}

DockNode* DockModel::findLeaf(unsigned id) {
    for (auto& root : mRoots)
        if (auto* slot = FindSlot(root, id)) return slot->get();
    return nullptr;
}

int DockModel::regionOfLeaf(unsigned id) const {
    for (int i = 0; i < kRegions; ++i)
        if (FindSlot(const_cast<std::unique_ptr<DockNode>&>(mRoots[i]), id) != nullptr) return i;
    return -1;
}

const DockNode* DockModel::root(int region) const {
    return region >= 0 && region < kRegions ? mRoots[region].get() : nullptr;
}

DockNode* DockModel::root(int region) {
    return region >= 0 && region < kRegions ? mRoots[region].get() : nullptr;
}

// Returns copies, so `prune` can remove panels while it goes through them. Keys of native windows
// are not included.
std::vector<std::string> DockModel::placedKeys() const {
    std::vector<std::string> keys;
    std::vector<const DockNode*> stack;
    for (const auto& root : mRoots)
        if (root) stack.push_back(root.get());
    while (!stack.empty()) {
        const DockNode* node = stack.back();
        stack.pop_back();
        if (node->isLeaf()) keys.insert(keys.end(), node->tabs.begin(), node->tabs.end());
        else {
            // The second child is pushed first so that the first is popped first, which keeps the
            // tabs in layout order within a region. The regions themselves come out from the
            // highest index down.
            stack.push_back(node->second.get());
            stack.push_back(node->first.get());
        }
    }
    keys.insert(keys.end(), mFloating.begin(), mFloating.end());
    return keys;
}

void DockModel::layout(int region, const DockRect& area, std::vector<LeafArea>& leaves,
                       std::vector<SplitterArea>* splitters, float gap) {
    Layout(root(region), area, gap, leaves, splitters);
}

DockTarget DockModel::hitTest(const DockRect* areas, float x, float y) {
    // The first pass takes regions with a tree, the second the empty ones.
    for (const bool occupied : {true, false}) {
        for (int region = 0; region < kRegions; ++region) {
            if (!takesPanels(region) || (mRoots[region] != nullptr) != occupied ||
                !areas[region].contains(x, y))
                continue;
            if (!mRoots[region]) return {region, 0, DockSide::Centre};
            std::vector<LeafArea> leaves;
            // Laid out without a gap, the leaves meet edge to edge and no strip between them
            // belongs to a splitter.
            layout(region, areas[region], leaves);
            for (const LeafArea& leaf : leaves) {
                const DockRect& r = leaf.rect;
                if (!r.contains(x, y) || r.w <= 0 || r.h <= 0) continue;
                // Distances are shares of the leaf, not points. In a leaf of 200 by 100, a point
                // 30 from the left and 20 from the top gives 0.15 and 0.2, so Left is nearest and,
                // being under 0.25, is the side chosen.
                const float fx = (x - r.x) / r.w, fy = (y - r.y) / r.h;
                const std::pair<float, DockSide> edges[] = {{fx, DockSide::Left},
                                                            {1.0f - fx, DockSide::Right},
                                                            {fy, DockSide::Top},
                                                            {1.0f - fy, DockSide::Bottom}};
                // On a tie the earlier entry wins, so a point on a corner's diagonal goes to Left
                // or Right. A share of exactly 0.25 counts as Centre.
                const auto nearest = *std::min_element(
                        std::begin(edges), std::end(edges),
                        [](const auto& a, const auto& b) { return a.first < b.first; });
                return {region, leaf.leaf->id,
                        nearest.first < kEdgeShare ? nearest.second : DockSide::Centre};
            }
            // The first region whose area contains the point decides, even if none of its leaves
            // does.
            return {};
        }
    }
    return {};
}

DockRect DockModel::previewRect(const DockRect* areas, const DockTarget& target) {
    // `valid` checks only the lower bound, so the upper one is checked here before `areas` is
    // indexed.
    if (!target.valid() || target.region >= kRegions) return {};
    DockRect r = areas[target.region];
    if (target.leaf != 0) {
        std::vector<LeafArea> leaves;
        layout(target.region, areas[target.region], leaves);
        // If no leaf has the id, the rectangle stays that of the whole region.
        for (const LeafArea& leaf : leaves)
            if (leaf.leaf->id == target.leaf) r = leaf.rect;
    }
    // Half matches the ratio of 0.5 that `dock` gives a new split.
    return Half(r, target.side);
}

std::string DockModel::serialise() const {
    std::ostringstream out;
    for (int i = 0; i < kRegions; ++i) Serialise(mRoots[i].get(), regionName(i), "", out);
    for (int i = 0; i < kRegions; ++i) {
        // A size of 0 needs no line, because `restore` starts by clearing all sizes to 0.
        if (mSizes[i] <= 0.0f) continue;
        char line[64];
        std::snprintf(line, sizeof line, "Size=%s %.1f\n", regionName(i),
                      static_cast<double>(mSizes[i]));
        out << line;
    }
    for (const std::string& key : mFloating) out << "Floating=" << key << '\n';
    for (const DockWindowRecord& window : windows) {
        if (window.keys.empty()) continue;
        out << "Window=" << window.x << ' ' << window.y << ' ' << window.width << ' '
            << window.height;
        for (const std::string& key : window.keys) out << ' ' << key;
        out << '\n' << window.tree;
        // Ends the tree text with a line break, so that the next Window line starts on its own
        // line.
        if (!window.tree.empty() && window.tree.back() != '\n') out << '\n';
    }
    return out.str();
}

bool DockModel::restore(const std::string& text) {
    clear();
    // Nodes are gathered by path first and built after the last line, so a child's line may come
    // before its parent's.
    std::map<std::string, NodeLine> lines[kRegions];
    std::vector<std::string> floating;
    std::vector<DockWindowRecord> read;
    bool windowRead = false; // the last native window's line was taken: its tree lines follow
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // `std::getline` leaves the carriage return of a CRLF line in place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string kind = line.substr(0, equals);
        std::istringstream fields(line.substr(equals + 1));
        if (kind == "Floating") {
            std::string key;
            if (fields >> key && ValidKey(key)) floating.push_back(key);
            continue;
        }
        if (kind == "Window") {
            DockWindowRecord window;
            // Reset before the checks, so the tree lines after a refused window are dropped and do
            // not join the window before it.
            windowRead = false;
            if (mKind != Kind::Main ||
                !(fields >> window.x >> window.y >> window.width >> window.height))
                continue;
            if (window.width <= 0 || window.height <= 0 || window.width > 16384 ||
                window.height > 16384)
                continue;
            for (std::string key; fields >> key;) window.keys.push_back(key);
            read.push_back(std::move(window));
            windowRead = true;
            continue;
        }
        std::string where;
        if (!(fields >> where)) continue;
        if (kind == "Size") {
            float size = 0.0f;
            const int region = regionByName(where);
            // The number is read only when the region takes panels; an unknown name gives -1 and
            // is skipped.
            if (takesPanels(region) && fields >> size) setSize(region, size);
            continue;
        }
        const std::size_t slash = where.find('/');
        if (slash == std::string::npos) continue;
        const std::string name = where.substr(0, slash);
        // In a window's own model this name is region 0, and its lines are parsed below.
        if (mKind == Kind::Main && name == "window") {
            // A line of the tree of the native window read last (its own model reads it).
            if (windowRead) read.back().tree += line + '\n';
            continue;
        }
        const int region = regionByName(name);
        const std::string path = where.substr(slash + 1);
        if (!takesPanels(region) || !ValidPath(path)) continue;
        if (kind == "Split") {
            std::string direction, share;
            if (!(fields >> direction >> share) || (direction != "v" && direction != "h")) continue;
            char* end = nullptr;
            float ratio = std::strtof(share.c_str(), &end);
            // A share that is no number becomes 0.5; other values are brought into range by
            // `Build`.
            if (end == share.c_str()) ratio = 0.5f;
            NodeLine& node = lines[region][path];
            // A later line for the same path replaces the earlier one, and tabs gathered there are
            // dropped.
            node = {};
            node.split = true;
            node.stacked = direction == "v";
            node.ratio = ratio;
        } else if (kind == "Leaf") {
            std::string id;
            int selected = 0;
            if (!(fields >> id)) continue;
            // A missing or unreadable index leaves 0, the first tab.
            fields >> selected;
            char* end = nullptr;
            const unsigned long value = std::strtoul(id.c_str(), &end, 16);
            // The whole field must be hexadecimal digits that fit 32 bits; `unsigned long` is
            // wider on some platforms, hence the explicit limit.
            if (end == id.c_str() || *end != '\0' || value > 0xFFFFFFFFul) continue;
            NodeLine& node = lines[region][path];
            std::vector<std::string> tabs = std::move(node.tabs); // Tab lines may come first
            node = {};
            node.id = static_cast<unsigned>(value);
            node.selected = selected;
            node.tabs = std::move(tabs);
        } else if (kind == "Tab") {
            std::string key;
            if (fields >> key && ValidKey(key)) lines[region][path].tabs.push_back(key);
        }
    }
    // One set of keys serves trees, floating panels and native windows in that order, so a
    // repeated panel stays docked rather than floating, and floating rather than in a window.
    std::set<std::string> seen;
    std::set<unsigned> ids;
    for (int region = 0; region < kRegions; ++region)
        if (takesPanels(region)) mRoots[region] = Build(lines[region], "", seen, ids);
    for (const std::string& key : floating)
        if (seen.insert(key).second) mFloating.push_back(key);
    for (DockWindowRecord& window : read) {
        // The predicate also records each key, so a key repeated within one window is dropped as
        // well.
        std::erase_if(window.keys,
                      [&](const std::string& key) { return !seen.insert(key).second; });
        if (!window.keys.empty()) windows.push_back(std::move(window));
    }
    // Text with nothing but Size lines sets the sizes and still returns false.
    return !empty();
}

} // namespace Tarn::Studio::IntegrationUI
