#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <math/vec3.h>

namespace Tarn {
class Node;
}

namespace Tarn::Studio {

/**
 * The street-view viewer's record of a track of panoramas: its panorama objects, listed by
 * group number, and which of them are selected. The viewer node (`node`, not owned) places the
 * viewer's own coordinates in the world. Main thread only.
 */
class StreetView {
public:
    using double3 = filament::math::double3;

    /// One panorama of the track.
    struct Object {
        std::int32_t id = 0;
        std::int32_t group = 0;              ///< objects that belong together share it
        std::vector<double3> markerVertices; ///< the marker's outline, at least seven points
        bool selected = false;
        // What the file says of the camera image (filled by the reader).
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::string imageName;
        std::string captureName;
        std::array<double, 4> intrinsics{}; ///< fx, fy, cx, cy in pixels; zero when unknown
        std::uint32_t flags = 0;
        std::vector<std::uint8_t> pixels; ///< width x height x 4 bytes once the image was read

        /**
         * The unit vector from the midpoint of marker vertices 0 and 6 to marker vertex 3, in
         * the viewer's own coordinates; zero for a marker of fewer than seven vertices or one
         * whose vertices give no direction.
         */
        double3 getViewDirection() const;
    };

    /// State bit: the selection was set directly; the next update clears it instead of
    /// applying pending picks.
    static constexpr std::uint32_t kSelectionSetDirectly = 0x8000000;

    /// Flag bit of an object: its marker's bounds must be recomputed.
    static constexpr std::uint32_t kMarkerBoundsStale = 0x80000000u;

    /// Reads street-view files (HDF5) into the viewer's objects.
    class Reader;

    /// A new object with the next id (1, 2, 3, ...); its group is its capture index, set by
    /// the caller, who then calls rebuildCaptureIndex.
    Object* createObject();
    /// Lists the objects again under their group numbers (the capture indices).
    void rebuildCaptureIndex();
    /// The objects, in creation order.
    std::size_t objectCount() const noexcept { return mObjects.size(); }
    Object* objectAt(std::size_t i) const { return mObjects[i].get(); }

    /// Adds a panorama (owned by the viewer) at the end of its group's list.
    Object* addObject(std::int32_t id, std::int32_t group, std::vector<double3> markerVertices);

    /// The first selected object, or null.
    Object* getSelectedObject() const;
    /// The objects listed under a group number, or null when there is no such list.
    const std::vector<Object*>* findObject(std::int32_t key) const;
    /// Clears every object's selection flag, sets it on the given ones and marks the view
    /// changed.
    void select(Object* const* objects, std::size_t count);
    /// Rebuilds the selection list from the objects' selection flags, in object order.
    void updateSelection();

    std::uint32_t state = 0;
    bool viewChanged = false;
    Node* node = nullptr; ///< the viewer node; not owned
    double3 centre{};     ///< the middle of the cameras' box
    std::int32_t nextObjectId = 0;

private:
    std::vector<std::unique_ptr<Object>> mObjects;
    std::map<std::int32_t, std::vector<Object*>> mGroups;
    std::vector<Object*> mSelected;
};

} // namespace Tarn::Studio
