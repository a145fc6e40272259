#pragma once

namespace Tarn {

class NodeLoader;
struct PotreeNode;

/// Reads and decodes one Potree node's points into its 16-byte vertex records. Main thread.
class NodeLoadJob {
public:
    /**
     * Fills `node.vertexData` from the loader's container and marks the node loaded: positions
     * (int32 x scale + offset - the octree's minimum) at bytes 0-11, the high bytes of the 16-bit
     * colour at 12-14 (white without colour), the node's level at byte 15. Only records whose
     * bytes were read are decoded. A node whose dataset cannot be opened is marked failed.
     */
    static void load(NodeLoader& loader, PotreeNode& node);
};

} // namespace Tarn
