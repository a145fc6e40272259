#pragma once

#include <cstddef>

namespace Tarn {

/**
 * The memory of scene nodes: Node's operator new and delete take it from here.
 *
 * Every frame the scene's passes (the reset, the walk, the preparation and the change stamp)
 * read each shown node. From the general heap a node lies between unrelated allocations (the
 * registry's entry and Filament's records made with it), so a pass reads twice the memory the
 * nodes fill, a small node straddles two cache lines and a 4 KB page holds few nodes. Here the
 * nodes of one size (rounded up to 16 bytes, up to kLargest) lie side by side in chunks of
 * kChunkBytes, aligned to the chunk size, in the order they were made: a tree made parent first
 * is read front to back, and a node of 64 bytes fills exactly one cache line. A freed place is
 * taken again first by the next node of its size, and a chunk whose nodes have all ended goes
 * back to the heap, except the last one of its size. A node never takes more memory than the
 * general heap would give it.
 *
 * Larger nodes, and builds with the address sanitizer (which must see each node's own
 * allocation to find a use after the end), use the general heap. Any thread (one lock).
 */
class NodePool {
public:
    /// Nodes up to this size come from the pool.
    static constexpr std::size_t kLargest = 1024;
    /// Size and alignment of a chunk; its first 64 bytes hold its bookkeeping.
    static constexpr std::size_t kChunkBytes = 256 * 1024;

    /// Memory for a node of `size` bytes, aligned to 16 bytes (to 64 for sizes that are a
    /// multiple of 64). Throws std::bad_alloc when the heap has none left.
    static void* allocate(std::size_t size);
    /// Gives back what allocate returned (null: nothing).
    static void release(void* memory) noexcept;

    /// Whether nodes of this size come from the pool in this build.
    static bool isPooled(std::size_t size) noexcept;
    /// Number of chunks held, for every size together.
    static std::size_t getChunkCount() noexcept;
};

} // namespace Tarn
