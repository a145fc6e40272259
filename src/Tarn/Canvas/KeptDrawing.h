#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <math/vec3.h>
#include <utils/Entity.h>

namespace Tarn {

class Context;
class DrawList;
struct Box;
struct CanvasCapture;

/**
 * A drawing made once on a DrawList and kept as a renderable of its own: what the list holds
 * becomes the renderable of an entity placed at a world point (the drawing's vertices are
 * relative to it, so they keep their precision far from the world origin), with Filament buffers
 * sized to it and material instances of its own, culled by Filament with its bounds. For much
 * that is drawn and little that changes: the plan's objects, chunk by chunk, which a camera move
 * only culls again. The entity is added to the scenes that show the drawing by whoever keeps it
 * (DrawList::setKeptContent). Main thread only.
 */
class KeptDrawing {
public:
    explicit KeptDrawing(Context& context);
    /// Destroys the renderable, then its buffers and instances, then the entity.
    ~KeptDrawing();
    KeptDrawing(const KeptDrawing&) = delete;
    KeptDrawing& operator=(const KeptDrawing&) = delete;

    /**
     * Replaces what was kept by what the list holds (drawn in space domain 0 relative to
     * `origin`), with the list's primitive order, the given bounds (centre and half extents
     * relative to `origin`) and priority. The list's buffers are handed over: reset the list
     * before it draws again. Nothing drawn leaves no renderable (`empty`).
     */
    void build(DrawList& list, const filament::math::double3& origin, const Box& bounds,
               std::uint8_t priority);
    /// Drops the renderable and what it used; the entity stays.
    void clear();
    /// Places the entity again relative to the context's world origin (after the origin moved).
    void place();
    /// Whether the next builds keep their lines in the packed form where they lie in one plane
    /// (Tarn::PackedLines; on at construction). Off keeps the canvas's form, as drawn directly.
    void setPackedLines(bool on) noexcept { mPackedLines = on; }
    /// Sets "opacity" on the kept instances of the material of that name.
    void setOpacity(const char* materialName, float opacity);

    utils::Entity entity() const noexcept { return mEntity; }
    /// The drawn list's content hash (DrawList::getContentHash) at the last build; 0 when empty.
    std::uint32_t contentHash() const noexcept { return mContentHash; }
    /// Raised by every build and clear, and never the same for two builds of any drawings: what a
    /// picture of drawings showed is told from what it would show now by these alone.
    std::uint64_t version() const noexcept { return mVersion; }
    bool empty() const noexcept { return mPrimitives == 0; }
    std::size_t primitiveCount() const noexcept { return mPrimitives; }
    /// The bytes of vertex and index data the last build handed to the renderer.
    std::size_t bufferBytes() const noexcept { return mBufferBytes; }
    const filament::math::double3& origin() const noexcept { return mOrigin; }

private:
    Context& mContext;
    utils::Entity mEntity;
    std::unique_ptr<CanvasCapture> mCapture;
    filament::math::double3 mOrigin{0.0};
    std::size_t mPrimitives = 0;
    std::uint32_t mContentHash = 0;
    std::uint64_t mVersion = 0;
    std::size_t mBufferBytes = 0;
    bool mPackedLines = true;
};

} // namespace Tarn
