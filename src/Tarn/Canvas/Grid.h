#pragma once

#include "Tarn/Scene/Node.h"
#include "Tarn/Scene/RenderableHolder.h"

#include <math/vec3.h>
#include <math/vec4.h>

#include <cstdint>
#include <functional>

namespace Tarn {

/**
 * The ground grid of a view: one quad over the whole viewport whose "::grid" material meets
 * each pixel's view ray with the grid plane and shades the lines there, with cell sizes that
 * follow the camera height by decades, coloured axis lines and fading with distance.
 *
 * Fields are public: set one, then raise its dirty bit; `update` sends what is dirty. The grid
 * has no bounds and is never culled. Main thread only.
 */
class Grid : public Node {
public:
    using float4 = filament::math::float4;

    /// Dirty bits, one per material parameter.
    enum : std::uint32_t {
        DIRTY_ORIENTATION = 0x1,
        DIRTY_CELL_SIZE = 0x2,
        DIRTY_ELEVATION = 0x4,
        DIRTY_LINE_COLOR = 0x8,
        DIRTY_FILL_COLOR = 0x10,
        DIRTY_USE_AXIS_COLOR = 0x20,
        DIRTY_USE_VIEW_DOMAIN = 0x40,
        DIRTY_ALL = 0x7f,
    };

    /// orientation: the up axis, 0 y (plane x-z), 1 z (plane x-y), 2 x (plane z-y); cellSize:
    /// the minor cell in world units, below 0.01 automatic.
    static Grid* create(Context& context, std::uint8_t orientation = 0, float cellSize = 0.0f);
    ~Grid() override;

    const utils::Entity* getContent() const override;
    std::size_t getContentCount() const override;
    /// Sends the dirty parameters, the camera's world offset and the view-domain distance.
    void update(float deltaSeconds, SceneVisitor& visitor) override;

    /// (Re)builds the quad's buffers and its renderable on the node's entity.
    void buildQuad();

    /// The period of the world offset: ten cells, or 1000 with automatic cells.
    float offsetPeriod() const noexcept;
    /// The camera position reduced modulo the period (what the material adds to its hit points).
    filament::math::float3 unitWorldOffset() const noexcept { return mUnitWorldOffset; }
    const RenderableHolder& renderable() const noexcept { return mRenderable; }

    std::uint8_t orientation = 0;
    float cellSize = 0.0f;
    float elevation = 0.0f;
    float4 fillColor{0.0f};
    float4 lineColor{0.3f, 0.3f, 0.3f, 0.3f};
    bool useAxisColor = true;
    bool useViewDomain = false;
    /// The camera distance used as the plane distance in the view domain.
    std::function<float()> distanceProvider;
    std::uint32_t dirty = DIRTY_ALL;

private:
    explicit Grid(Context& context);

    RenderableHolder mRenderable;
    filament::math::float3 mUnitWorldOffset{0.0f};
};

/// The minor cell of an automatic grid at a camera height: 10^floor(log10(height)) / 10
/// (height 35 gives 1, so major lines every 10).
double GridAutomaticCell(double height) noexcept;

} // namespace Tarn
