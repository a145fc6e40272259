/*
 * Holds the panoramas of a street-view file as pickable markers, loads their images into textures
 * on demand and keeps a camera view for each selected one that has calibration. Selection lives in
 * the objects' flags; updateSelection derives the lists and views from them. A hit test changes
 * selection, hover and tap tentatively and saves the former state, which frameStart puts back
 * unless onPickEvent has asked to commit. prepare runs one frame: settle the picks and raise the
 * flags, draw, then clear the flags. The state's lists hold raw pointers to objects that mObjects
 * owns.
 */
#include "Tarn/Studio/StreetView/StreetView.h"

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/Frustum.h"
#include "Tarn/Scene/Offscreen.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickResult.h"
#include "Tarn/Studio/StreetView/StreetViewReader.h"
#include "Tarn/Studio/StreetView/StreetViewState.h"
#include "Tarn/Scene/ViewState.h"

#include <filament/Engine.h>
#include <filament/Texture.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>

namespace Tarn::Studio {

using filament::math::double4;
using filament::math::float4;

// The upload of an object's pixels: the pixels belong to it once handed over, and a texture
// released while the upload is in flight is destroyed only after the upload is done with it.
// Shared between the object and the release callback; the callback never touches the object.
struct StreetView::Object::Upload {
    // Guards done and destroyWhenDone, which releaseTexture and the release callback both read and
    // write.
    std::mutex lock;
    filament::Engine* engine = nullptr;
    filament::Texture* destroyWhenDone = nullptr;
    bool done = false;
};

// --- objects -----------------------------------------------------------------------------------

StreetView::Object::Object(StreetView& o) : owner(&o) {
    marker.shape.flags = Impl::FeatureD::KindPolygons;
}

StreetView::Object::~Object() {
    releaseTexture();
    // Pixels already handed to an upload are null here and are freed by its callback, so they are
    // freed once only.
    std::free(pixels);
}

void StreetView::Object::releaseTexture() {
    if (texture == nullptr) return;
    if (mUpload) {
        std::lock_guard<std::mutex> guard(mUpload->lock);
        // While the upload runs, the texture is left to the callback and the field is cleared,
        // which skips the destroy below. Checking and handing over under one lock means that the
        // callback either sees the texture or has already finished.
        if (!mUpload->done) {
            mUpload->destroyWhenDone = texture;
            texture = nullptr;
        }
    }
    if (texture != nullptr) owner->mContext.getEngine()->destroy(texture);
    texture = nullptr;
    // Drops only the object's share; the callback holds its own. It comes after the guard's scope,
    // so the mutex isn't destroyed while locked.
    mUpload.reset();
}

void StreetView::Object::prepareTexture() {
    if (texture != nullptr) return;
    // A negative size counts as zero, which leads to no buffer and no texture. An image of 4000 by
    // 2000 takes 32,000,000 bytes.
    const std::size_t size = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 4;
    if (!imageLoaded) {
        if (pixels == nullptr && size != 0)
            pixels = static_cast<std::uint8_t*>(std::calloc(size, 1));
        if (pixels == nullptr) return;
        // After a failed read the buffer is kept and imageLoaded stays false, so the next call
        // tries again without allocating.
        if (!owner->loadObjectImage(this)) return;
        imageLoaded = true;
    }
    Context& context = owner->mContext;
    texture = context.createTexture(std::uint32_t(width), std::uint32_t(height), 4, 4, true);
    // The pixels and imageLoaded stay as they are, so a later call can create the texture without
    // reading the file again.
    if (texture == nullptr) return;
    // The pixels go to the upload: the field is cleared now, and the image is read anew when a
    // released texture is prepared again.
    auto upload = std::make_shared<Upload>();
    upload->engine = context.getEngine();
    mUpload = upload;
    std::uint8_t* data = pixels;
    pixels = nullptr;
    imageLoaded = false;
    context.uploadTexture(
            texture, data, size,
            [upload](void* bytes, std::size_t) {
                // Matches the calloc above: the bytes belong to the upload from the moment it is
                // started.
                std::free(bytes);
                std::lock_guard<std::mutex> guard(upload->lock);
                upload->done = true;
                if (upload->destroyWhenDone != nullptr)
                    upload->engine->destroy(upload->destroyWhenDone);
                upload->destroyWhenDone = nullptr;
            },
            false);
}

void StreetView::Object::updateMarkerBounds() {
    if ((flags & kMarkerBoundsStale) == 0) return;
    // Cleared before the early returns, so a marker without usable vertices isn't examined again
    // until the flag is raised anew, and its former bounds stay.
    flags &= ~kMarkerBoundsStale;
    const auto& vertices = marker.shape.vertices;
    if (vertices.size() < 3) return;
    double3 lo(std::numeric_limits<double>::max()), hi(-std::numeric_limits<double>::max());
    bool any = false;
    // Only vertices that the indices use count towards the bounds; indices beyond the list are
    // skipped. Corners (1,0,0) and (3,4,0) give the centre (2,2,0) and half extent (1,2,0).
    for (std::uint32_t index : marker.shape.indices) {
        if (index >= vertices.size()) continue;
        lo = min(lo, vertices[index]);
        hi = max(hi, vertices[index]);
        any = true;
    }
    if (!any) return;
    marker.boundsCentre = (lo + hi) * 0.5;
    marker.boundsHalfExtent = (hi - lo) * 0.5;
}

// Points from the midpoint of vertices 0 and 6 to vertex 3. Zero stands for no direction, and
// getPosition and getUp carry on with that value.
StreetView::double3 StreetView::Object::getViewDirection() const {
    const auto& v = marker.shape.vertices;
    if (v.size() < 7) return double3{0.0};
    const double3 d = v[3] - (v[0] + v[6]) * 0.5;
    const double len = length(d);
    return len > 0.0 ? d / len : double3{0.0};
}

// Lies 0.4 units behind the midpoint of vertices 0 and 6: a midpoint of (1,0,0) and direction
// (0,0,1) give (1,0,-0.4). Without a direction it is the midpoint itself.
StreetView::double3 StreetView::Object::getPosition() const {
    const auto& v = marker.shape.vertices;
    if (v.size() < 7) return double3{0.0};
    return (v[0] + v[6]) * 0.5 - 0.4 * getViewDirection();
}

StreetView::double3 StreetView::Object::getSide() const {
    const auto& v = marker.shape.vertices;
    if (v.size() < 7) return double3{0.0};
    const double3 d = v[1] - v[2];
    const double len = length(d);
    return len > 0.0 ? d / len : double3{0.0};
}

// Has unit length only when the side and the view direction are perpendicular. Side (1,0,0) and
// direction (0,0,-1) give (0,1,0).
StreetView::double3 StreetView::Object::getUp() const {
    return cross(getSide(), getViewDirection());
}

// --- the viewer --------------------------------------------------------------------------------

StreetView* StreetView::create(Context* context) {
    // Callers must expect null, for a missing context as well as when the node can't be allocated.
    if (context == nullptr) return nullptr;
    return new (std::nothrow) StreetView(*context);
}

StreetView::StreetView(Context& context)
    : InteractableNode(context), mContext(context), mState(std::make_unique<State>()) {
    addFlags(0x30000);
    // By default both callbacks answer -1, and an active group of -1 lets pick consider every
    // object.
    ownGroupCallback = [](StreetView*) { return -1; };
    activeGroupCallback = [](StreetView*) { return -1; };
}

StreetView::~StreetView() {
    // The objects go first, while the context their textures are released through can still be
    // reached by way of this viewer.
    mObjects.clear();
    mState.reset();
}

bool StreetView::open(const std::string& path) {
    // The reader is made once, with the first path; a later call opens that same reader again
    // until close replaces the state.
    if (!mState->reader) mState->reader = std::make_unique<Reader>(path, *this);
    mState->openResult = mState->reader->open();
    return mState->openResult;
}

bool StreetView::isOpen() const noexcept { return mState->openResult; }

void StreetView::close() {
    // The fresh state below drops the reader, the selection, the records and the pooled views, all
    // of which would otherwise outlast the objects. Ids start at 1 again.
    mObjects.clear();
    mObjectsByCapture.clear();
    mState = std::make_unique<State>();
    pickFlags &= 0x8;
    nextObjectId = 0;
}

StreetView::Object* StreetView::createObject() {
    auto object = std::make_unique<Object>(*this);
    object->id = ++nextObjectId;
    // frameStart raises hover and tap flags only on objects that carry this bit. The object can't
    // be found by capture index until rebuildCaptureIndex has run.
    object->flags = kRegistered;
    mObjects.push_back(std::move(object));
    return mObjects.back().get();
}

// Takes every raw pointer to the object out of the state and the index before the object itself is
// destroyed. Null or an object of another viewer changes nothing and gives false.
bool StreetView::removeObject(Object* object) {
    if (object == nullptr) return false;
    auto found = std::find_if(mObjects.begin(), mObjects.end(),
                              [object](const auto& o) { return o.get() == object; });
    if (found == mObjects.end()) return false;
    State& s = *mState;
    auto drop = [object](std::vector<Object*>& list) {
        list.erase(std::remove(list.begin(), list.end(), object), list.end());
    };
    // selectedObjects and selectedViews run in parallel, so the same position is erased from both.
    // The view itself stays in the pool, which owns it.
    for (std::size_t i = 0; i < s.selectedObjects.size(); ++i) {
        if (s.selectedObjects[i] != object) continue;
        s.selectedObjects.erase(s.selectedObjects.begin() + std::ptrdiff_t(i));
        s.selectedViews.erase(s.selectedViews.begin() + std::ptrdiff_t(i));
        break;
    }
    drop(s.visibleObjects);
    drop(s.previousSelection);
    drop(s.textureCache);
    for (PickRecord* record : {&s.hoverRecord, &s.tapRecord, &s.hoverCopy, &s.tapCopy}) {
        // The mask is kept because it says which flag the record stands for.
        if (record->object == object) *record = PickRecord{nullptr, record->mask, false};
    }
    // A list may become empty but stays in the map, so findObject can return an empty list as well
    // as null.
    for (auto& [key, list] : mObjectsByCapture) drop(list);
    mObjects.erase(found);
    return true;
}

void StreetView::rebuildCaptureIndex() {
    mObjectsByCapture.clear();
    for (auto& object : mObjects) mObjectsByCapture[object->captureIndex].push_back(object.get());
}

// The returned list is valid only until the next rebuildCaptureIndex or close.
const std::vector<StreetView::Object*>* StreetView::findObject(std::int32_t captureIndex) const {
    auto found = mObjectsByCapture.find(captureIndex);
    return found != mObjectsByCapture.end() ? &found->second : nullptr;
}

// Reflects the last updateSelection, not flags changed since then.
StreetView::Object* StreetView::getSelectedObject() const {
    return mState->selectedObjects.empty() ? nullptr : mState->selectedObjects.front();
}

Offscreen* StreetView::getSelectedView() const {
    return mState->selectedViews.empty() ? nullptr : mState->selectedViews.front();
}

const std::vector<StreetView::Object*>& StreetView::selectedObjects() const {
    return mState->selectedObjects;
}
const std::vector<Offscreen*>& StreetView::selectedViews() const { return mState->selectedViews; }
const std::vector<StreetView::Object*>& StreetView::visibleObjects() const {
    return mState->visibleObjects;
}
DrawListStyle& StreetView::style() { return mState->style; }
std::size_t StreetView::textureCacheCapacity() const { return mState->textureCapacity; }
const std::vector<StreetView::Object*>& StreetView::textureCache() const {
    return mState->textureCache;
}

// Changes only flags; the lists follow with updateSelection. The selection counts as pending, so
// frameStart takes it back unless a commit was asked for or a hit test ran in between, which
// clears the pending mark and applies the flags. Null objects clear the selection.
void StreetView::select(Object* const* objects, std::size_t count) {
    State& s = *mState;
    for (Object* object : s.selectedObjects) object->flags &= ~kSelected;
    s.previousSelection = s.selectedObjects;
    s.selectionPending = true;
    if (objects == nullptr) return;
    for (std::size_t i = 0; i < count; ++i) {
        if (objects[i] != nullptr) objects[i]->flags |= kSelected;
    }
}

// Rebuilds the lists from the flags, in creation order. Views come from a pool that only grows:
// the first selected object with calibration uses the first view, the next one the second, and so
// on.
void StreetView::updateSelection() {
    State& s = *mState;
    const int own = ownGroup();
    s.viewsUsed = 0;
    s.selectedObjects.clear();
    s.selectedViews.clear();
    s.visibleObjects.clear();
    for (auto& owned : mObjects) {
        Object* object = owned.get();
        if (object->isSelected()) {
            s.selectedObjects.push_back(object);
            Offscreen* view = nullptr;
            // The focal length is divided by below, so an object without calibration or size gets
            // a null view. That null is still listed, to keep both lists the same length.
            if (object->intrinsics[0] > 0.0 && object->width > 0 && object->height > 0) {
                if (s.viewsUsed == s.viewPool.size()) {
                    s.viewPool.push_back(Offscreen::create(
                            mContext, nullptr, 0, std::uint32_t(object->width),
                            std::uint32_t(object->height), float4(0.0f, 0.0f, 0.0f, 1.0f), false));
                }
                view = s.viewPool[s.viewsUsed];
                if (view != nullptr) {
                    aimView(*view, *object);
                    const auto& in = object->intrinsics;
                    const double n = s.nearPlane;
                    // The frustum is cut at the near plane from the pixel calibration, off centre
                    // when the principal point is. With near 0.1, focal lengths 500, size 1000 by
                    // 600 and principal point (400, 200), left is -0.08, right 0.12, bottom -0.08
                    // and top 0.04. Image rows count downwards, so the rows above the principal
                    // point give the top.
                    view->getCamera()->setProjection(0, -n * in[2] / in[0],
                                                     n * (object->width - in[2]) / in[0],
                                                     -n * (object->height - in[3]) / in[1],
                                                     n * in[3] / in[1], n, s.farPlane);
                }
                // Counted even when the view couldn't be created: its null slot stays in the pool,
                // and the next object must take the slot after it.
                ++s.viewsUsed;
            }
            s.selectedViews.push_back(view);
        }
        object->groupId = own;
        object->updateMarkerBounds();
        s.visibleObjects.push_back(object);
    }
}

// The columns are the camera's axes and position. The view direction is negated because the camera
// looks along its negative z axis.
void StreetView::aimView(Offscreen& view, const Object& object) const {
    const mat4 local(double4(object.getSide(), 0.0), double4(object.getUp(), 0.0),
                     double4(-object.getViewDirection(), 0.0), double4(object.getPosition(), 1.0));
    view.getCamera()->setModelMatrix(getWorldTransform() * local);
}

bool StreetView::loadObjectImage(Object* object) {
    State& s = *mState;
    if (!s.reader || object == nullptr || object->pixels == nullptr) return false;
    // The cache is touched only after a successful read, so a failure evicts nobody.
    if (!s.reader->readImage(object->pixels, object->imageName, object->captureName)) return false;
    auto& cache = s.textureCache;
    auto found = std::find(cache.begin(), cache.end(), object);
    // Taking the object out and adding it at the end keeps the list ordered by latest read, oldest
    // first.
    if (found != cache.end()) {
        cache.erase(found);
    } else if (cache.size() >= s.textureCapacity) {
        // The oldest object that isn't selected gives up its texture; prepareTexture reads its
        // image again when it is next needed. If all are selected, none can go, so the capacity
        // doubles instead, from 4 to 8 for example.
        auto evict = std::find_if(cache.begin(), cache.end(),
                                  [](Object* o) { return !o->isSelected(); });
        if (evict != cache.end()) {
            (*evict)->releaseTexture();
            cache.erase(evict);
        } else {
            s.textureCapacity *= 2;
        }
    }
    cache.push_back(object);
    return true;
}

// Gives the factor that brings a marker's size on screen into the allowed range. One unit across
// at the marker's distance covers a in clip coordinates, which span 2, so a / 2 is its share of
// the width. If a is 0.1 and the range 0.1 to 0.2, the share of 0.05 is raised to 0.1 and the
// factor is 2. markerScreenSize.x must not exceed y.
double StreetView::markerScale(const Object& object, const ViewState& view) const {
    const double4 c = getWorldTransform() * double4(object.marker.boundsCentre, 1.0);
    const double4 eye = view.view * c;
    const auto project = [&view](const double4& e) {
        const double4 clip = view.projection * e;
        return clip.w != 0.0 ? filament::math::double2(clip.x / clip.w, clip.y / clip.w)
                             : filament::math::double2(0.0);
    };
    const double a = length(project(eye + double4(1.0, 0.0, 0.0, 0.0)) - project(eye));
    // A marker that can't be projected, such as one in the plane of the eye, keeps its own size;
    // this also keeps the division below from being by zero.
    if (!(a > 0.0) || !std::isfinite(a)) return 1.0;
    const double half = a / 2.0;
    return std::clamp(half, double(markerScreenSize.x), double(markerScreenSize.y)) / half;
}

bool StreetView::passesHeightRange(const Object& object, double s) const {
    const double3 p = object.getPosition();
    // The marker is scaled about the camera position, so its centre moves along with the scale.
    const double3 scaled = p + s * (object.marker.boundsCentre - p);
    const double y = (getWorldTransform() * double4(scaled, 1.0)).y;
    const double half = s * object.marker.boundsHalfExtent.y;
    const double lower = std::min(heightRange.x, heightRange.y),
                 upper = std::max(heightRange.x, heightRange.y);
    // Two ranges overlap when the higher start isn't above the lower end. A marker from 1.5 to 2.5
    // passes a range of 0 to 1.5, since touching counts and 1e-4 allows for rounding.
    return std::max(lower, y - half) <= std::min(upper, y + half) + 1e-4;
}

int StreetView::ownGroup() { return ownGroupCallback ? ownGroupCallback(this) : -1; }
int StreetView::activeGroup() { return activeGroupCallback ? activeGroupCallback(this) : -1; }

// --- picking -----------------------------------------------------------------------------------

bool StreetView::passesOnSomeScreen(const Object& object) const {
    // The marker's scale depends on the view, so the height test is made for each screen and one
    // pass is enough. Without a screen nothing passes.
    for (Screen* screen : screens) {
        if (screen == nullptr) continue;
        ViewState view;
        updateViewState(view, *screen);
        if (passesHeightRange(object, markerScale(object, view))) return true;
    }
    return false;
}

bool StreetView::pick(PickRecord& record, PickContext& context) {
    State& s = *mState;
    const auto& ray = context.result->ray().world;
    // Goes backwards, so of several markers under the ray the one created last is taken.
    for (auto it = s.visibleObjects.rbegin(); it != s.visibleObjects.rend(); ++it) {
        Object* object = *it;
        if (s.activeGroup != -1 && s.activeGroup != object->groupId) continue;
        if (object->marker.pick.intersect(ray.start, ray.end, nullptr, -1) < 0) continue;
        record.object = object;
        record.hit = true;
        return passesOnSomeScreen(*object);
    }
    return false;
}

// Tries the pick out at once but keeps what is needed to undo it: the former records and selection
// are saved before they are overwritten, and the pending marks tell frameStart which of them to
// put back.
bool StreetView::hitTest(PickContext* context, const mat4*, float* distance) {
    State& s = *mState;
    s.activeGroup = activeGroup();
    // Each test starts afresh; what an earlier test in the same frame left pending is no longer
    // undone.
    s.selectionPending = s.hoverPending = s.tapPending = false;
    s.previousSelection.clear();
    if (context != nullptr && context->result != nullptr) {
        if ((context->eventCode & EVENT_TAP) != 0) {
            s.tapCopy = s.tapRecord;
            s.tapPending = true;
            s.tapRecord.clear();
            if (pick(s.tapRecord, *context)) {
                // The old flags go before the new one is set, so tapping the object already
                // selected leaves it selected. The old list must be saved before updateSelection
                // rebuilds it.
                for (Object* object : s.selectedObjects) object->flags &= ~kSelected;
                s.previousSelection = s.selectedObjects;
                s.selectionPending = true;
                s.tapRecord.object->flags |= kSelected;
                updateSelection();
                if (anchor != nullptr) {
                    // The anchor is tested next; this viewer is a hit of its own.
                    context->delegate = anchor;
                    if (context->hits) context->hits->push_back(PickHit{this, 0.0f, this});
                }
                if (distance) *distance = 0.0f;
                return true;
            }
        } else if ((context->eventCode & (EVENT_HOVER_BEGAN | EVENT_HOVER_MOVED)) != 0) {
            s.hoverCopy = s.hoverRecord;
            s.hoverPending = true;
            s.hoverRecord.clear();
            if (pick(s.hoverRecord, *context)) {
                if (distance) *distance = 0.0f;
                return true;
            }
        }
    }
    // Also runs on a miss or without a context, which applies flags that select has set in the
    // meantime.
    updateSelection();
    return false;
}

bool StreetView::onPickEvent(std::uint32_t eventFlags, void*) {
    // The mark is read by the next frameStart, which then keeps the tentative pick.
    if ((eventFlags & 0x1003u) != 0) pickFlags |= kCommitPick;
    return true;
}

// --- the frame ---------------------------------------------------------------------------------

void StreetView::frameStart() {
    // Settles the hit tests since the last frame in one of three ways: a commit keeps their
    // results, pending marks without a commit put the former state back, and with neither the
    // hover and tap records are emptied.
    State& s = *mState;
    if ((pickFlags & kCommitPick) != 0) {
        pickFlags &= ~kCommitPick;
    } else if (s.selectionPending || s.hoverPending || s.tapPending) {
        if (s.selectionPending) {
            // The tentative flags are cleared before the former ones are set, since an object may
            // be in both lists.
            for (Object* object : s.selectedObjects) object->flags &= ~kSelected;
            for (Object* object : s.previousSelection) object->flags |= kSelected;
            s.selectedObjects = s.previousSelection;
            updateSelection();
        }
        if (s.hoverPending) {
            // clear takes the flag off the tentative object; overwriting the record alone would
            // leave it there.
            s.hoverRecord.clear();
            s.hoverRecord = s.hoverCopy;
        }
        if (s.tapPending) {
            s.tapRecord.clear();
            s.tapRecord = s.tapCopy;
        }
    } else {
        s.hoverRecord.clear();
        s.tapRecord.clear();
    }
    s.selectionPending = s.hoverPending = s.tapPending = false;
    s.previousSelection.clear();
    // The saved copies are emptied so that they don't carry pointers over to a later frame.
    s.hoverCopy = PickRecord{nullptr, kHovered, false};
    s.tapCopy = PickRecord{nullptr, kTapped, false};
    s.activeGroup = activeGroup();
    for (PickRecord* record : {&s.hoverRecord, &s.tapRecord}) {
        if (record->object == nullptr) continue;
        // Hover and tap flags are raised here, just before drawing; a record whose object isn't
        // registered is dropped instead.
        if ((record->object->flags & kRegistered) != 0) {
            record->object->flags |= record->mask;
        } else {
            record->object->flags &= ~record->mask;
            record->object = nullptr;
        }
    }
}

void StreetView::frameEnd() {
    State& s = *mState;
    for (std::size_t i = 0; i < s.selectedObjects.size() && i < s.selectedViews.size(); ++i) {
        // The node may have moved since updateSelection aimed the views, so they are aimed again
        // with the current world transform.
        if (s.selectedViews[i] != nullptr) aimView(*s.selectedViews[i], *s.selectedObjects[i]);
    }
    // Takes the hover and tap flags off again, so they last for one frame's drawing and need a new
    // hit test to return.
    s.hoverRecord.clear();
    s.tapRecord.clear();
    updateInteraction();
    clearFlags(STATE_HOVER_MASK);
}

// The order matters: the flags raised by frameStart must be there while drawing, and frameEnd
// removes them.
void StreetView::prepare() {
    frameStart();
    drawScreenPasses();
    frameEnd();
}

std::uint32_t StreetView::getContentHash(std::uint32_t seed) const {
    const auto& selected = mState->selectedObjects;
    if (selected.empty()) return seed;
    // Hashes the pointers, so the value changes with the selected objects or their order but means
    // nothing in another run. An empty selection returns the seed unchanged.
    return computeCrc32(seed, selected.data(), selected.size() * sizeof(Object*));
}

// Covers the whole of clip space, from -1 to 1 on both axes, whatever the matrices, so the bounds
// never narrow the viewer to part of the screen.
ProjectedRect StreetView::getWorldBounds(const mat4&, const mat4*) const {
    ProjectedRect rect;
    rect.x = -1.0;
    rect.y = -1.0;
    rect.width = 2.0;
    rect.height = 2.0;
    rect.depth = -1.0;
    return rect;
}

// --- the state ---------------------------------------------------------------------------------

void StreetView::PickRecord::clear() {
    // Touches the object, so it must still be alive; removeObject therefore resets the records
    // itself before destroying one.
    if (object != nullptr) object->flags &= ~mask;
    object = nullptr;
    hit = false;
}

StreetView::State::State() : style(DefaultStyle()) {}

StreetView::State::~State() {
    // The pool is the sole owner of the views; selectedViews only points into it.
    for (Offscreen* view : viewPool) delete view;
}

} // namespace Tarn::Studio
