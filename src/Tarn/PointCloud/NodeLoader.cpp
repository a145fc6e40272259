#include "Tarn/PointCloud/NodeLoader.h"

#include "Tarn/Core/Logger.h"
#include "Tarn/PointCloud/FileHandleStream.h"
#include "Tarn/PointCloud/PotreeOctree.h"

#include <algorithm>
#include <cstring>

namespace Tarn {

namespace {

constexpr std::size_t RECORD = 22;

template <typename T> T ReadLittle(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Child i halves the parent's box: bit 0 picks the z half, bit 1 the y half, bit 2 the x half.
void ChildBox(const PotreeNode& parent, int i, PotreeNode& child) {
    child.boxMin = parent.boxMin;
    child.boxMax = parent.boxMax;
    for (int axis = 0; axis < 3; ++axis) {
        const double half = (parent.boxMax[axis] - parent.boxMin[axis]) * 0.5;
        const int bit = 2 - axis;
        if (i & (1 << bit)) child.boxMin[axis] = parent.boxMin[axis] + half;
        else child.boxMax[axis] = parent.boxMax[axis] - half;
    }
}

} // namespace

NodeLoader::NodeLoader(filament::Engine* e, const std::string& p) : engine(e), path(p) {}

void NodeLoader::loadHierarchy(PotreeNode& node) {
    FileHandleStream stream(container);
    if (!stream.open("hierarchy.bin")) {
        Logger::Instance().Log(LogLevel::Warning,
                               "NodeLoader::loadHierarchy() -> failed to open file");
        return;
    }
    // The chunk is read as far as the stream holds it; a size beyond the stream is not allocated.
    std::int64_t size = node.hierarchyByteSize > 0 ? node.hierarchyByteSize : 0;
    if (std::uint64_t(size) > stream.size()) size = std::int64_t(stream.size());
    std::vector<std::uint8_t> bytes(std::size_t(size), 0);
    bytes.resize(std::size_t(stream.read(bytes.data(), node.hierarchyByteOffset, size)));
    parseHierarchyChunk(node, bytes);
}

void NodeLoader::parseHierarchyChunk(PotreeNode& node, const std::vector<std::uint8_t>& bytes) {
    const std::size_t n = bytes.size() / RECORD;
    if (n == 0) return;
    std::vector<PotreeNode*> slots(n, nullptr);
    slots[0] = &node;
    std::size_t next = 1;
    // Every level adds a digit to the names: a chain as long as the chunk would cost memory
    // quadratic in its length. Nodes below the octree's depth are not built.
    const std::int32_t deepest =
            node.octree ? std::clamp(node.octree->depth, 0, PotreeOctree::MAX_DEPTH) : 0;
    bool cut = false;
    for (std::size_t j = 0; j < n; ++j) {
        PotreeNode* current = slots[j];
        if (!current) break; // the masks announced fewer nodes than the chunk has records
        const std::uint8_t* r = bytes.data() + j * RECORD;
        const std::uint8_t type = r[0];
        const std::uint8_t childMask = r[1];
        const std::uint32_t numPoints = ReadLittle<std::uint32_t>(r + 2);
        const std::int64_t byteOffset = ReadLittle<std::int64_t>(r + 6);
        const std::int64_t byteSize = ReadLittle<std::int64_t>(r + 14);
        if (current->nodeType != PotreeNode::PROXY && type == PotreeNode::PROXY) {
            current->hierarchyByteOffset = byteOffset;
            current->hierarchyByteSize = byteSize;
        } else {
            current->byteOffset = byteOffset;
            current->byteSize = byteSize;
        }
        current->numPoints = numPoints;
        current->nodeType = type;
        if (type == PotreeNode::PROXY) continue;
        if (childMask != 0 && current->level >= deepest) {
            cut = true;
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            if (!(childMask & (1u << i))) continue;
            if (next >= n) break; // no record describes it
            PotreeNode* child = current->children[std::size_t(i)];
            if (!child) {
                child = current->octree->createNode();
                child->name = current->name + char('0' + i);
                ChildBox(*current, i, *child);
                child->childIndex = i;
                child->spacing = current->spacing * 0.5;
                child->level = current->level + 1;
                child->parent = current;
                current->children[std::size_t(i)] = child;
            }
            slots[next++] = child;
        }
    }
    if (cut) {
        Logger::Instance().Log(LogLevel::Warning,
                               "NodeLoader::parseHierarchyChunk() -> nodes below level {} are "
                               "beyond the hierarchy's depth and are not read",
                               deepest);
    }
}

} // namespace Tarn
