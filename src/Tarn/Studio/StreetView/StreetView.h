#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>

#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Core/Feature.h"
#include "Tarn/Scene/InteractableNode.h"
#include "Tarn/Core/PickGeometry.h"

namespace filament {
class Texture;
}

namespace Tarn {
class Context;
class DrawList;
class Offscreen;
class Screen;
template <typename T> struct TViewState;
using ViewState = TViewState<double>;
} // namespace Tarn

namespace Tarn::Studio {

/**
 * The scene node that shows the cameras of one street-view file: every camera image becomes an
 * `Object` with an arrow marker at the camera's pose, drawn into the screens listed in
 * `screens` through their scene canvases, pickable with the pointer and selectable. Hovering a
 * marker shows the camera image as a thumbnail; a selected camera gets an off-screen view that
 * looks through it with the camera's own pinhole intrinsics.
 *
 * Picking is transactional: a pick records its result at once and keeps the previous selection;
 * unless the pick is accepted (onPickEvent, or a caller sets `kCommitPick` in `pickFlags` after
 * `select`), the next frame rolls it back.
 *
 * The owner (the document's street-view item) opens the file, fills `screens`, and sets the
 * callbacks and ranges directly. Main thread only.
 */
class StreetView : public InteractableNode {
public:
    using double3 = filament::math::double3;
    using mat4 = filament::math::mat4;

    /// `pickFlags` bit: keep the pick changes recorded in this frame.
    static constexpr std::uint32_t kCommitPick = 0x8000000;

    /// Object flag bits.
    static constexpr std::uint32_t kSelected = 0x10000;
    static constexpr std::uint32_t kHovered = 0x80000;
    static constexpr std::uint32_t kTapped = 0x100000;
    static constexpr std::uint32_t kRegistered = 0x40000000;
    static constexpr std::uint32_t kMarkerBoundsStale = 0x80000000u;

    /// The arrow of one camera: its outline (one closed ring of seven points, in the viewer's
    /// own coordinates) with its triangles, its bounds and its pick geometry.
    struct Marker {
        Impl::FeatureD shape;
        PickGeometry pick;
        double3 boundsCentre{};
        double3 boundsHalfExtent{};
    };

    /// One camera image of the file.
    class Object {
    public:
        explicit Object(StreetView& owner);
        /// Destroys the texture; pixels handed to a pending upload stay with the upload.
        ~Object();
        Object(const Object&) = delete;
        Object& operator=(const Object&) = delete;

        /// Loads the image (when not loaded) and uploads it into a new texture; nothing when a
        /// texture exists or the image cannot be read.
        void prepareTexture();
        /// Destroys the texture (once any pending upload has finished with it).
        void releaseTexture();
        /// Recomputes the marker bounds when they are stale: the box of the vertices the
        /// marker's triangles use.
        void updateMarkerBounds();

        // The camera recovered from the marker outline, in the viewer's own coordinates (zero
        // vectors for an outline of fewer than seven points).
        double3 getViewDirection() const;
        double3 getPosition() const;
        double3 getSide() const;
        double3 getUp() const;

        bool isSelected() const noexcept { return (flags & kSelected) != 0; }
        filament::Texture* getTexture() const noexcept { return texture; }

        std::int32_t id = 0;
        std::int32_t groupId = -1;
        std::int32_t captureIndex = -1;
        std::uint32_t flags = 0;
        StreetView* owner = nullptr;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint8_t* pixels =
                nullptr; ///< width x height x 4 bytes (malloc) between reading and upload
        bool imageLoaded = false;
        Marker marker;
        filament::Texture* texture = nullptr;
        std::string captureName;
        std::string imageName;
        std::array<double, 4> intrinsics{-1.0, -1.0, -1.0, -1.0}; ///< fx, fy, cx, cy in pixels

    private:
        friend class StreetView;
        struct Upload;
        std::shared_ptr<Upload> mUpload; // the upload in flight, shared with its release callback
    };

    /// Reads street-view files (HDF5) into the viewer's objects.
    class Reader;

    using StyleCallback = std::function<void(int group, DrawListStyle& style)>;
    using GroupCallback = std::function<int(StreetView* viewer)>;

    /// A new, empty viewer on the context; null when it cannot be allocated.
    static StreetView* create(Context* context);
    explicit StreetView(Context& context);
    ~StreetView() override;

    /// Reads the file (the reader is made on the first call after construction or close); the
    /// result is what isOpen answers.
    bool open(const std::string& path);
    bool isOpen() const noexcept;
    /// Destroys every object and replaces the state (reader, selection, pick records, views,
    /// texture cache, style) with a new one; screens, callbacks, ranges, anchor and centre stay.
    void close();

    /// A new object registered with the viewer, with the next id (1, 2, 3, ...).
    Object* createObject();
    /// Takes an object out of the viewer and destroys it; false for null or a stranger.
    bool removeObject(Object* object);
    /// Lists the objects again by capture index.
    void rebuildCaptureIndex();
    std::size_t objectCount() const noexcept { return mObjects.size(); }
    Object* objectAt(std::size_t i) const { return mObjects[i].get(); }

    /// The objects of a capture index, or null.
    const std::vector<Object*>* findObject(std::int32_t captureIndex) const;
    Object* getSelectedObject() const;
    /// The off-screen view of the first selected object (null when it has no intrinsics), or
    /// null when nothing is selected.
    Offscreen* getSelectedView() const;
    const std::vector<Object*>& selectedObjects() const;
    const std::vector<Offscreen*>& selectedViews() const;
    const std::vector<Object*>& visibleObjects() const;
    /// The marker style of the viewer (defaults restored by close).
    DrawListStyle& style();

    /**
     * Clears the selection and selects the given objects; the previous selection is kept and
     * restored at the next frame unless `kCommitPick` is set in `pickFlags` before it.
     */
    void select(Object* const* objects, std::size_t count);
    /// Rebuilds the visible, selected and view lists from the object flags.
    void updateSelection();
    /// Reads the object's image into its pixel buffer and moves it to the back of the texture
    /// cache (evicting the oldest unselected texture when full); false without a reader or
    /// when the image cannot be read.
    bool loadObjectImage(Object* object);
    /// Entries the texture cache holds before it evicts (8 at start, doubled when every entry
    /// is selected).
    std::size_t textureCacheCapacity() const;
    const std::vector<Object*>& textureCache() const;

    /// The scale of a marker on a screen: one marker unit spans between the two fractions of
    /// `markerScreenSize` of the view width.
    double markerScale(const Object& object, const ViewState& view) const;
    /// Whether the marker scaled by s overlaps `heightRange` (within 1e-4).
    bool passesHeightRange(const Object& object, double s) const;

    /// The per-frame work: commit or roll back picks, draw into the screens, align the
    /// selected cameras' views and end the frame's hover and tap records.
    void prepare() override;
    std::uint32_t getContentHash(std::uint32_t seed) const override;
    ProjectedRect getWorldBounds(const mat4& viewProjection, const mat4* volume) const override;
    bool hitTest(PickContext* context, const mat4* volume, float* distance) override;
    bool onPickEvent(std::uint32_t eventFlags, void* eventData) override;

    std::vector<Screen*> screens; ///< screens to draw into and pick in (not owned)
    Node* anchor = nullptr;       ///< tested next after a tap on a marker
    filament::math::float2 heightRange{-1e37f, 1e37f};
    filament::math::float2 markerScreenSize{0.02f, 0.05f};
    StyleCallback styleCallback;
    GroupCallback ownGroupCallback;
    GroupCallback activeGroupCallback;
    std::uint32_t pickFlags = 13;
    std::int32_t nextObjectId = 0;
    double3 centre{};

private:
    struct State;
    struct PickRecord;
    struct DrawPass;

    void frameStart();
    void frameEnd();
    void aimView(Offscreen& view, const Object& object) const;
    bool pick(PickRecord& record, PickContext& context);
    bool passesOnSomeScreen(const Object& object) const;
    void drawScreenPasses();
    void drawPass(const DrawPass& pass);
    void drawObject(DrawList& list, Object& object, bool selected, bool hovered, double alpha,
                    const mat4& m, const mat4& world, const ViewState& view);
    int activeGroup();
    int ownGroup();

    Context& mContext;
    std::vector<std::unique_ptr<Object>> mObjects;
    std::map<std::int32_t, std::vector<Object*>> mObjectsByCapture;
    std::unique_ptr<State> mState;
};

} // namespace Tarn::Studio
