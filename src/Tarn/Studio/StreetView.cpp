/*
 * Owns the panorama objects of a track and keeps raw pointers to them in two further lists, one by
 * group number and one of the selected objects. select changes only the flags, so updateSelection
 * must run before getSelectedObject shows the result. createObject files the object under group 0;
 * once the caller has set its group, rebuildCaptureIndex must file it anew.
 */
#include "Tarn/Studio/StreetView.h"

namespace Tarn::Studio {

// With vertices 0, 6 and 3 at (0,0,0), (2,0,0) and (1,0,4), the midpoint is (1,0,0) and the result
// (0,0,1).
StreetView::double3 StreetView::Object::getViewDirection() const {
    if (markerVertices.size() < 7) return double3{0.0};
    const double3 d = markerVertices[3] - (markerVertices[0] + markerVertices[6]) * 0.5;
    const double len = length(d);
    return len > 0.0 ? d / len : double3{0.0};
}

StreetView::Object* StreetView::addObject(std::int32_t id, std::int32_t group,
                                          std::vector<double3> markerVertices) {
    auto object = std::make_unique<Object>();
    object->id = id;
    object->group = group;
    object->markerVertices = std::move(markerVertices);
    Object* added = object.get();
    mObjects.push_back(std::move(object));
    mGroups[group].push_back(added);
    return added;
}

StreetView::Object* StreetView::createObject() { return addObject(++nextObjectId, 0, {}); }

void StreetView::rebuildCaptureIndex() {
    mGroups.clear();
    for (auto& object : mObjects) mGroups[object->group].push_back(object.get());
}

StreetView::Object* StreetView::getSelectedObject() const {
    return mSelected.empty() ? nullptr : mSelected.front();
}

const std::vector<StreetView::Object*>* StreetView::findObject(std::int32_t key) const {
    auto found = mGroups.find(key);
    return found != mGroups.end() ? &found->second : nullptr;
}

void StreetView::select(Object* const* objects, std::size_t count) {
    for (auto& object : mObjects) object->selected = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (objects[i] != nullptr) objects[i]->selected = true;
    }
    viewChanged = true;
}

void StreetView::updateSelection() {
    mSelected.clear();
    for (auto& object : mObjects) {
        if (object->selected) mSelected.push_back(object.get());
    }
}

} // namespace Tarn::Studio
