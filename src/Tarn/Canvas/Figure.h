#pragma once

#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/RenderableHolder.h"

#include <math/vec3.h>
#include <math/vec4.h>

#include <cstddef>
#include <cstdint>

namespace Tarn {

struct CanvasDrawCommand;
struct CanvasImageVertex;

/**
 * The builder record of a figure's renderable: vertices of the triangle layout (16 bytes:
 * position, colour word) or of the image layout (24 bytes: position, texture coordinates,
 * colour word), 16-bit indices and draw commands. Nothing is owned.
 */
struct FigureGeometry {
    const void* vertices = nullptr;
    std::size_t vertexCount = 0;
    std::size_t vertexCapacity = 0; // the Filament buffer is sized to it (at least the count)
    std::uint32_t stride = 16;      // 16 or 24
    const std::uint16_t* indices = nullptr;
    std::size_t indexCount = 0;
    std::size_t indexCapacity = 0;
    const CanvasDrawCommand* commands = nullptr;
    std::size_t commandCount = 0;
};

/**
 * A scene node that shows one flat quad: a coloured parallelogram or a textured image plane
 * (Context::createFigure). Its look changes through its material instance ("baseColor",
 * "opacity") or its node transform; its local bounds are those of the quad.
 */
class Figure : public Node {
public:
    ~Figure() override;

    /// The renderable entity (the node's own), or nothing before it is set.
    const utils::Entity* getContent() const override;
    std::size_t getContentCount() const override;
    Box getLocalBounds() const override;

    /// The textured quad's vertices: c - V - U, c - V + U, c + V - U, c + V + U with the
    /// texture coordinates (s0, t0), (s1, t0), (s0, t1), (s1, t1) of rect = {s0, s1, t0, t1},
    /// coloured white.
    static void imageQuad(const filament::math::float3& centre, const filament::math::float3& u,
                          const filament::math::float3& v, const filament::math::float4& rect,
                          CanvasImageVertex out[4]);

    RenderableHolder& renderable() noexcept { return mRenderable; }
    const RenderableHolder& renderable() const noexcept { return mRenderable; }

private:
    friend class Context;
    explicit Figure(Context& context);

    RenderableHolder mRenderable;
};

} // namespace Tarn
