#pragma once

#include "Tarn/Canvas/PackedLines.h"

#include <filament/RenderableManager.h>
#include <tsl/robin_map.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace filament {
class Engine;
class IndexBuffer;
class Material;
class MaterialInstance;
class VertexBuffer;
} // namespace filament

namespace Tarn {

class CanvasBuffer;
class Context;
enum class CanvasLayout : std::uint8_t;
struct RenderableHolder;

/// What a captured build hands over to its caller: the buffers it uploaded and the material
/// instances it duplicated. The caller owns them afterwards.
struct CanvasCapture {
    std::vector<filament::VertexBuffer*> vertexBuffers;
    std::vector<filament::IndexBuffer*> indexBuffers;
    std::vector<filament::MaterialInstance*> instances;
};

/**
 * Turns canvas buffers into primitives of one renderable being built: each buffer's vertices and
 * indices go into the Filament buffers of its slot (rebuilt, at the arrays' capacity, only when
 * they are too small) and each draw command becomes one primitive whose blend order is its
 * running number.
 *
 * Filament copies buffer data asynchronously on its driver thread, so the uploader always hands
 * over a copy that Filament frees when it is done: the canvas may rewrite or grow its arrays at
 * once. With a capture, the material instances are replaced by duplicates (one per instance and
 * build, made by `duplicate`) and the buffers are listed in the capture.
 */
class CanvasUploader {
public:
    using DuplicateMap = tsl::robin_map<filament::MaterialInstance*, filament::MaterialInstance*>;
    using Duplicate = std::function<filament::MaterialInstance*(filament::MaterialInstance*)>;

    CanvasUploader(filament::Engine& engine, filament::RenderableManager::Builder& builder,
                   DuplicateMap& duplicates, CanvasCapture* capture, Duplicate duplicate);

    /// Uploads one buffer into its slot and adds one primitive per command; nothing for a
    /// buffer without vertices, no primitive for one without indices. With `handOver` the
    /// buffer's vertex and index blocks go to the upload as they are instead of being copied,
    /// which leaves the buffer without vertices and indices (for builds made once). With
    /// `exact` new Filament buffers hold just what is drawn instead of the arrays' capacity (for
    /// builds kept long); with both, a buffer of at most 65,536 vertices has 16-bit indices,
    /// and, with a capture, lines that lie in one plane take the packed form (PackedLines;
    /// unless `setPackLines(false)`), drawn with instances of their own that know the plane.
    void addBuffer(CanvasBuffer& buffer, RenderableHolder& slot, bool handOver = false,
                   bool exact = false);
    /// Adds a primitive drawn from buffers that already hold their data.
    void addPrimitive(filament::RenderableManager::PrimitiveType type,
                      filament::VertexBuffer* vertices, filament::IndexBuffer* indices,
                      std::size_t offset, std::size_t minIndex, std::size_t maxIndex,
                      std::size_t count, filament::MaterialInstance* material);

    /// Whether a kept build (`exact` with `handOver`) of a buffer with that many vertices
    /// uploads its indices as 16-bit numbers: every index then fits.
    static constexpr bool takesShortIndices(std::size_t vertices) noexcept {
        return vertices <= std::size_t(1) << 16;
    }
    /// The indices as 16-bit numbers (each below 65,536).
    static void narrowIndices(const std::uint32_t* indices, std::size_t count,
                              std::uint16_t* out) noexcept;

    /// Whether kept builds pack their lines (on at construction).
    void setPackLines(bool on) noexcept { mPackLines = on; }

    /// A vertex buffer of one canvas layout for the given number of vertices.
    static filament::VertexBuffer* buildVertexBuffer(filament::Engine& engine, CanvasLayout layout,
                                                     std::size_t vertices);
    /// A vertex buffer of packed line vertices (PackedLineVertex; without the colour and style
    /// words when the drawing's are shared).
    static filament::VertexBuffer* buildPackedLineBuffer(filament::Engine& engine,
                                                         std::size_t vertices, bool sharedWords);
    /// Hands Filament a copy of the bytes, given back once its driver thread has read them.
    static void uploadVertices(filament::Engine& engine, filament::VertexBuffer* buffer,
                               const void* data, std::size_t bytes);
    static void uploadIndices(filament::Engine& engine, filament::IndexBuffer* buffer,
                              const void* data, std::size_t bytes);
    /**
     * The material of the context's table under the name, else built from the package and
     * entered there, with "spaceDomain", "color" (1, 1, 1, 1) and "opacity" 1 on its default
     * instance where it has them. built (optional) tells whether it was built now. Null (and a
     * log line) when the package does not build or the context has no engine.
     */
    static filament::Material* findOrBuildMaterial(Context& context, const char* name,
                                                   std::span<const std::byte> package,
                                                   int spaceDomain = 0, bool* built = nullptr);

    /// The number of primitives added so far.
    std::size_t primitiveCount() const noexcept { return mPrimitive; }
    /// The bytes of the blocks handed over so far (`handOver`), which the engine frees once its
    /// driver thread has read them.
    std::size_t handedBytes() const noexcept { return mHanded; }

private:
    filament::MaterialInstance* instanceFor(filament::MaterialInstance* instance);
    /// The instance of this buffer's packed lines made for the source instance.
    filament::MaterialInstance* packedInstanceFor(filament::MaterialInstance* instance,
                                                  const PackedLines::Plane& plane);
    void addPackedLines(CanvasBuffer& buffer, RenderableHolder& slot,
                        const PackedLines::Plane& plane);

    filament::Engine& mEngine;
    filament::RenderableManager::Builder& mBuilder;
    DuplicateMap& mDuplicates;
    CanvasCapture* mCapture;
    Duplicate mDuplicate;
    std::size_t mPrimitive = 0;
    std::size_t mHanded = 0;
    bool mPackLines = true;
    /// The instances made for the packed lines of the buffer being added, by source.
    std::vector<std::pair<filament::MaterialInstance*, filament::MaterialInstance*>>
            mPackedInstances;
};

} // namespace Tarn
