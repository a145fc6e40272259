#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <math/mat4.h>
#include <math/vec3.h>

namespace Tarn {
class Screen;
}

namespace Tarn::Plan {
class GraphEdge;
class GraphNode;
class Object;
class ObjectSet;
class Plan;
struct PlanView;
} // namespace Tarn::Plan

namespace Tarn::Studio::IntegrationUI {

class DocumentContext;
class PlanRenderer;

/**
 * The plan objects of the editor's plan views, kept from frame to frame so that a frame costs
 * what changed and what is on screen, not what the project holds.
 *
 * The objects of every layer the plan shows (enabled and visible Shape, Symbol and Route layers
 * of enabled and visible stages, the current stage alone under the stage lock) are indexed in
 * chunks of nearby objects (a run of their ground positions along a Z-order curve). Each chunk
 * keeps the drawing of its objects that are not selected, made once through the plan renderer
 * and kept as a renderable of its own (Tarn::KeptDrawing) that every view's canvas shows; a
 * camera move only culls the chunks again. A chunk is drawn again only when one of its objects
 * changed, was selected or deselected, or its layer's look changed (colours, the current stage,
 * the Shape Editing mode, the screen scale), and only once it is in a view. What depends on the
 * view (graph-edge arrows, joint links), the selection and the objects under the pointer are
 * drawn over it every frame by the delegator.
 *
 * What changed is learnt without looking at every object or layer: the objects' own change
 * notices (Plan::Object::notifyChanged), the project's log of content changes, the selection,
 * and the document's change counters (commands, structure, edits outside the commands), which
 * say when the shown layers are walked again (their item lists, the stages' elevations, the
 * layers' looks). Only the layers with a chunk to cut or draw are looked at after that. A slice
 * of the objects and a few layers are also checked every frame in turn, and every layer now and
 * then, so that a change nothing told of still shows. The objects of a view (for picking) are collected only when a pick
 * needs them, from the chunks in the view. Main thread only.
 */
class PlanDrawingCache {
public:
    PlanDrawingCache(Plan::Plan& plan, DocumentContext& document);
    ~PlanDrawingCache();
    PlanDrawingCache(const PlanDrawingCache&) = delete;
    PlanDrawingCache& operator=(const PlanDrawingCache&) = delete;

    /**
     * Once per frame, before the views are drawn: takes in what changed, draws again the chunks
     * that changed and are in a view, and gives each view's canvas the kept drawings of the
     * shown layers. `fillAlpha` is the alpha factor of the fills of shapes that are not
     * selected. Marks the plan's object sets stale when what they would hold may differ.
     */
    void update(const std::vector<Plan::PlanView>& views, PlanRenderer& renderer, float fillAlpha);
    /// Forgets every object and drawing (the project is about to be disposed).
    void reset();
    /// The views show nothing of the kept drawing until the next update.
    void withdraw();

    /**
     * With pictures on, a view does not draw the kept drawings itself: it shows a picture of
     * them (Tarn::ViewImage), taken when its camera rests and whenever what they show changed
     * while it rests, and moved with the camera while it moves, so that a pan or a zoom costs
     * the renderer one picture, whatever the project holds. The picture is taken again once
     * the camera has not changed for `kRestSeconds` and no pointer button is held in its window
     * (a hand pausing in the middle of a drag), or, while the camera rests, at once when what it
     * shows changed (a change that leaves its drawings as they were takes none); a chunk a few
     * pixels across in that view goes into it with less detail (`detailFor`). Off at
     * construction.
     */
    void setPictures(bool on);
    bool pictures() const noexcept;
    static constexpr double kRestSeconds = 0.2;
    /// The share of a view's width and height its picture sees beyond each edge, so that a pan
    /// brings in what lay just outside the view (Tarn::ViewImage::setMargin).
    static constexpr double kPictureMargin = 0.15;

    /// How much of a chunk a view's picture shows, by the chunk's size on the screen.
    enum class ChunkDetail : std::uint8_t {
        None,    ///< below a pixel: nothing
        Box,     ///< a few pixels: its box, filled and outlined
        Outline, ///< its objects' outlines only (no fills, vertices, labels or graph nodes)
        Full,    ///< as drawn
    };
    /// The detail for a chunk whose larger side covers that many pixels.
    static ChunkDetail detailFor(double pixelsAcross);
    /// The larger side, in pixels, of the box seen through the view-projection matrix in a
    /// viewport of that size; infinity when part of it lies behind the camera.
    static double pixelsAcross(const filament::math::double3& center,
                               const filament::math::double3& halfExtent,
                               const filament::math::mat4& clipFromWorld, double width,
                               double height);

    /// The objects of the shown layers in the view of the screen at the last update (walk order:
    /// stages, layers, items), as the plan's object set of that screen.
    void collectView(Screen* screen, Plan::ObjectSet& out);
    /// The selected objects of the active layers, shown or not, in walk order.
    const std::vector<Plan::Object*>& selection() const;
    /// What the delegator draws over the kept drawing in a view: the directed edges and the
    /// graph nodes with joints, not selected, of the chunks in the view.
    void viewExtras(const Plan::PlanView& view, std::vector<Plan::GraphEdge*>& arrows,
                    std::vector<Plan::GraphNode*>& jointNodes);

    /// What the kept drawing holds of one object, for tests.
    struct ObjectState {
        bool indexed = false;       ///< in the index (of an active layer)
        bool inDrawing = false;     ///< drawn in its chunk's current drawing (not selected)
        std::uint32_t drawing = 0;  ///< the content hash of that chunk's drawing (0: none)
        std::size_t neighbours = 0; ///< the objects of its chunk
    };
    ObjectState stateOf(const Plan::Object* object) const;

    /// What is kept, for tests and benchmarks.
    struct Counts {
        std::size_t objects = 0;        ///< indexed objects of active layers
        std::size_t chunks = 0;         ///< chunks of active layers
        std::size_t drawn = 0;          ///< chunks whose drawing is current and not empty
        std::size_t drawnObjects = 0;   ///< the objects those drawings show (the unselected ones)
        std::size_t rebuilds = 0;       ///< chunk drawings made since the cache began
        std::size_t renderables = 0;    ///< kept renderables handed to the views
        std::size_t primitives = 0;     ///< their primitives
        std::size_t layersLooked = 0;   ///< shown layers the last update looked at
        std::size_t pictures = 0;       ///< pictures taken of the views (with pictures on)
        std::size_t placings = 0;       ///< times a view's picture was laid out for its camera
        std::size_t pictured = 0;       ///< drawings the latest picture shows
        std::size_t picturedCoarse = 0; ///< of those, drawings with less detail
        /// Retakes left out: the picture's drawings were the same (a change out of its view).
        std::size_t unchangedPictures = 0;
        /// Retakes of only the rectangle the changed drawings cover.
        std::size_t partPictures = 0;
    };
    Counts counts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace Tarn::Studio::IntegrationUI
