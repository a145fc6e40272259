#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <math/vec3.h>

#include "Tarn/Core/Feature.h"
#include "Tarn/Plan/DelegatorImpl.h"
#include "Tarn/Plan/GraphNode.h"
#include "Tarn/Plan/Label.h"
#include "Tarn/Plan/ObjectSet.h"
#include "Tarn/Plan/Shape.h"
#include "Tarn/Plan/Snapper.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDisplaySettings.h"

namespace Tarn {
class DrawList;
class Screen;
} // namespace Tarn

namespace Tarn::Plan {
class GraphEdge;
}

namespace Tarn::Studio::IntegrationUI {

class DocumentContext;
class GraphNodeItem;
class Item;
class Layer;
class PlanDrawingCache;
class PlanRenderer;
class PlanStateHandler;
class Selection;
class Stage;

/// The working objects of the plan's drawing modes and the mode they were made for.
struct PlanModeObjects {
    /// The mode the working objects belong to; follows the global mode one frame late.
    int activeMode = -1;
    /// Modes 1 to 5: shape, rectangle, ellipse, stamping and graph drawing (a line shape).
    Plan::Shape shapes[5];
    Plan::GraphNode cursorNode; ///< the pointer's node in graph drawing
    Plan::Label cursorLabel;    ///< the pointer's POI in POI stamping
    /// Measure Mode: the points clicked, and whether a click on the first closed them.
    std::vector<filament::math::double3> measured;
    bool measureClosed = false;

    PlanModeObjects();
    /// The working shape of a drawing mode (1 to 5), else null.
    Plan::Shape* shapeFor(int mode);
};

/// The modifiers of a gesture (Shift, Ctrl, Alt, Space in navigation).
struct GestureKeys {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool space = false;
};

/// Which objects a pick search may find: of a stage, of a layer, all but one (each may be null).
struct PlanPickFilter {
    Stage* stage = nullptr;
    Layer* layer = nullptr;
    Plan::Object* excluded = nullptr;

    bool admits(Plan::Object* object) const;
};

/**
 * Says in a toast why a click did not take an item: it lies on another layer than the current
 * one while the layer lock keeps picks to the current layer (the toast names both layers).
 */
void NotifyPickRefused(const Item& item, const Layer* current);

/**
 * The editor's plan policy: what the pointer is over (pick searches over the objects each view
 * shows), snapping to vertices, edges and guides, the live preview of dragged objects, the
 * commit of finished gestures as undoable edits and the drawing of each view. The plan node
 * calls `claimPick` for every pointer event, then once per frame `prepare`, `drawView` per view
 * and `finishFrame`. Modes 0 to 7 of the document context are served here. Main thread only.
 *
 * The objects that are not selected are drawn ahead and kept (PlanDrawingCache): `drawView`
 * draws over that drawing what depends on the view and the pointer, the selection and the
 * gesture. The objects a view shows are collected only when a pick asks for them.
 */
class PlanDelegator : public Plan::DelegatorImpl {
public:
    /// How far (window pixels at screen scale 1) the pointer must go from where its button went
    /// down before a press becomes a drag; a press that stays within is a click and moves nothing.
    static constexpr double kDragSlop = 4.0;

    /// `settings` gives the preference's settings (read once a frame; the defaults without it).
    PlanDelegator(Plan::Plan& plan, DocumentContext& document,
                  PlanDisplaySettings::Source settings = {});
    ~PlanDelegator() override;

    void finishFrame() override;
    void reset() override;
    void prepare(const std::vector<Plan::PlanView>& views) override;
    bool claimPick(PickContext* event, const filament::math::mat4* targetBounds,
                   float* distance) override;
    void drawView(const Plan::PlanView& view) override;
    void collectView(Screen* screen, Plan::ObjectSet& objects) override;

    /// The kept drawing of the objects that are not selected.
    PlanDrawingCache& drawingCache() { return *mCache; }

    /// The channel whose pointer the frame works with: the drag channel while it holds a pick
    /// or a drag lasts, the tap channel in a frame with a tap, else the hover channel.
    Plan::PickChannel& currentChannel();
    /// Whether the pointer did anything this frame (drag, hover or tap).
    bool pointerActivity() const { return frame.pointerActivity; }
    /// A click of the drawing modes: a press and release on the plan, which reaches it as a
    /// drag that ended this frame. (The tap that the same press and release make a moment later
    /// is not another click.)
    bool clicked() const { return frame.dragEnded; }
    /// The modifiers of the gesture: while a drag lasts (and in the frame it ends) those held
    /// when its button went down, whatever is held since; else those held now.
    GestureKeys gestureKeys() const;
    /// Whether the drag under way has gone beyond the slop (it stays a drag then, wherever the
    /// pointer goes); false for a press that is still a click.
    bool dragStarted() const { return mDragStarted; }

    // --- pick searches: each clears the record first and fills it when something is found ------
    Plan::Object* pickBody(Plan::PickChannel& channel, const Plan::ObjectSet& objects,
                           const PlanPickFilter& filter);
    Plan::Object* pickGraph(Plan::PickChannel& channel, const Plan::ObjectSet& objects,
                            const PlanPickFilter& filter);
    Plan::Object* pickShape(Plan::PickChannel& channel, const Plan::ObjectSet& objects,
                            const PlanPickFilter& filter);
    /// Into the channel's snap target, from its latest event.
    Plan::Object* pickSnap(Plan::PickChannel& channel, const Plan::ObjectSet& objects,
                           const PlanPickFilter& filter);
    Plan::Object* pickNodeSnap(Plan::PickChannel& channel, const Plan::ObjectSet& objects,
                               const PlanPickFilter& filter);
    Plan::Object* pickTarget(Plan::PickChannel& channel, const Plan::ObjectSet& objects,
                             const PlanPickFilter& filter, Plan::PickRecord& record);
    /**
     * Snaps the channel's latest point to the targets the preference switches on (Snapper),
     * within its tolerance in pixels, over the objects the filter admits and the grid: sets the
     * snapped point, the snap target and `snapHit`. With snapping off nothing snaps. Under a
     * guide's constraint (Shift) only shape vertices and edges on the guide are searched, as
     * `pickSnap` does. Returns whether the point snapped.
     */
    bool snapToTargets(Plan::PickChannel& channel, const Plan::ObjectSet& objects,
                       const PlanPickFilter& filter);
    /**
     * A vertex typed for what is being drawn (shape, rectangle, ellipse or route graph), taken
     * as a click there would be (in Shape Drawing Mode a point on the first vertex of three or
     * more closes the shape and makes the item; the third point of a rectangle or an ellipse
     * makes it); false in the other modes or when the vertex is refused (it would make the
     * outline cross itself).
     */
    bool addTypedVertex(const filament::math::double3& point);
    /**
     * A click of Measure Mode: adds the point to the measured ones; a click on the first of
     * three or more closes them into a polygon, and the next click starts anew.
     */
    void addMeasurePoint(const filament::math::double3& point);
    /// What the pointer snapped to when it last moved (kind None when to nothing).
    const Plan::SnapHit& snapHit() const { return mSnap; }

    /// The saved copy of an object for the gesture (made on the first request), or null.
    Plan::Object* savedCopy(Plan::Object* object);
    /// The saved copy if one exists.
    Plan::Object* findCopy(Plan::Object* object) const;

    DocumentContext* document; ///< not owned
    /// The preference's settings of this frame (read in prepare, handed to the renderer).
    PlanDisplaySettings displaySettings;
    Plan::ObjectSet selection; ///< the plan objects of selected items, collected each frame
    PlanModeObjects modes;
    /// The joints between graph-node items drawn in the current view, each pair once.
    std::vector<std::pair<GraphNodeItem*, GraphNodeItem*>> edgeSet;
    /// The shapes of the current template preview.
    std::vector<Tarn::Impl::FeatureD> templateShapes;

private:
    PlanDisplaySettings::Source mSettings;
    PlanStateHandler* keys() const;
    /// The modifiers held in this frame's snapshot.
    GestureKeys heldKeys() const;
    Selection* editorState() const;
    /// The object set of the screen the channel's latest event came from.
    Plan::ObjectSet* objectsOfChannel(Plan::PickChannel& channel) const;
    void collectObjects(const std::vector<Plan::PlanView>& views);
    void followMode();
    /// A tap that the layer lock let pick nothing: says in a toast what lies under it, on which
    /// layer.
    void sayWhyNotPicked(const Plan::ObjectSet& objects);
    /// Keeps the press's modifiers and whether the press became a drag.
    void followPress();
    void snapPointer(Plan::PickChannel& channel);
    bool snapNode(Plan::PickChannel& channel, Plan::ObjectSet& objects, Plan::Object* excluded);
    void previewSelection(Plan::PickChannel& channel);
    void commitDragEnd(Plan::PickChannel& channel);
    void commitDrawing(Plan::PickChannel& channel);
    void cancelDrawing();

    // --- the phases of drawView, in the order it runs them (PlanDelegatorDraw.cpp) ---
    /// What goes over the kept drawing of the objects that are not selected: those under the
    /// pointer or dragged (highlighted), the arrows of directed edges and the joint links.
    void drawOverKept(PlanRenderer& r, const Plan::PlanView& view, int mode, float fillAlpha);
    /// The fill alpha of shapes that are not selected (faint with Alt in Navigation Mode).
    float unselectedFillAlpha(int mode) const;
    /// The selection on top, with the clone previews of a selection of one kind.
    void drawSelection(PlanRenderer& r, DrawList& list);
    /// What the appendices of the selected items draw over them.
    void drawAppendixOverlays(DrawList& list);
    void drawGestureGuides(PlanRenderer& r, Plan::PickChannel& channel, int mode);
    void drawSnapTarget(PlanRenderer& r, DrawList& list, Plan::PickChannel& channel);
    /// The preview of the mode: shape editing, a working shape, the POI cursor or the selection
    /// rectangle.
    void drawModePreview(PlanRenderer& r, DrawList& list, Layer* layer, Plan::PickChannel& channel,
                         int mode, PlanStateHandler* held, bool alt);
    void drawShapeEditingPreview(PlanRenderer& r, DrawList& list, Plan::PickChannel& channel,
                                 bool alt);
    /// Measure Mode: the clicked points' path (closed once closed), and the pointer's line.
    void drawMeasurePreview(DrawList& list, Plan::PickChannel& channel);
    void drawWorkingShapePreview(PlanRenderer& r, DrawList& list, Plan::Shape* working,
                                 Layer* layer, Plan::PickChannel& channel, int mode);

    /// Puts every object copied during the gesture back as its copy holds it.
    void restoreFromCopies();
    /// Discards the gesture's copies (clone previews first).
    void discardCopies();

    /// What a hover search depended on, and what it found: a pointer that rests over the view
    /// with nothing changed under it finds the same again without a search over every object.
    struct HoverMemo {
        bool valid = false;
        Screen* screen = nullptr;
        filament::math::double3 start{0.0};
        filament::math::double3 end{0.0};
        int mode = -1;
        bool alt = false;
        Layer* layerFilter = nullptr;
        Stage* stage = nullptr;
        std::uint32_t selection = 0; ///< the selection's hash: the order objects are listed in
        std::uint64_t contentMarks = 0;
        std::uint32_t structure = 0;
        std::size_t objects = 0;
        Plan::PickRecord pick;
        filament::math::double3 pickedPoint{0.0};
        bool operator==(const HoverMemo& other) const;
    };
    /// The key of a hover search of the ray over the objects (pick left empty).
    HoverMemo hoverKey(const PickRay& ray, const Plan::ObjectSet& objects, int mode, bool alt,
                       Layer* layerFilter) const;

    HoverMemo mHoverMemo;
    std::unique_ptr<PlanDrawingCache> mCache;
    std::vector<Plan::GraphEdge*> mArrows;     ///< scratch of drawOverKept
    std::vector<Plan::GraphNode*> mJointNodes; ///< scratch of drawOverKept
    std::vector<Plan::Object*> mCopied;        ///< objects with a saved copy, in the order copied
    bool mVertexGuidesBuilt = false;
    Plan::SnapHit mSnap;    ///< the latest snapToTargets' target
    GestureKeys mPressKeys; ///< held when the drag's button went down
    bool mDragStarted = false;
};

} // namespace Tarn::Studio::IntegrationUI
