/*
 * Connects a street-view track viewer to the document: the item makes the viewer and its root
 * node, hands it the document's state and aims cameras at what it shows. initialize builds the
 * chain of item node, root and viewer and installs callbacks that look up the layer when they are
 * called. update then closes and reopens the file as the asset changes and passes on the settings
 * marked in pending. focusCamera and worldCenter go the other way and read the viewer's selection
 * and transform; both handle a missing viewer.
 */
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"

#include <math/mat4.h>

#include "Tarn/Scene/Camera.h"
#include "Tarn/Input/CameraManipulator.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/StreetView/StreetView.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

using filament::math::double3;
using filament::math::double4;

// A float colour channel as a byte.
std::uint32_t Byte(float value) {
    // Adding 0.5 before truncating rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The clamp keeps
    // out-of-range values from spilling into the neighbouring channel when the bytes are packed.
    return std::uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The views of the context's main screen (its first live screen): the screens of its group in
// order, or the main screen alone; at most `count`.
std::vector<Screen*> MainViews(Context* context, std::size_t count) {
    std::vector<Screen*> views;
    if (context == nullptr) {
        return views;
    }
    const std::vector<Screen*>& screens = context->getScreens();
    auto live = std::find_if(screens.begin(), screens.end(),
                             [](const Screen* s) { return s != nullptr; });
    if (live == screens.end()) {
        return views;
    }
    Screen* main = *live;
    const std::vector<Screen*>* group = main->getGroup();
    if (group == nullptr) {
        views.push_back(main);
        return views;
    }
    // The group's entries are copied as they are, so a returned pointer may be null.
    for (std::size_t i = 0; i < group->size() && i < count; ++i) {
        views.push_back((*group)[i]);
    }
    return views;
}

double3 Transformed(const filament::math::mat4& m, const double3& p) {
    const double4 q = m * double4(p, 1.0);
    return q.w != 0.0 ? q.xyz / q.w : q.xyz;
}

} // namespace

StreetViewItem::~StreetViewItem() {
    // The viewer hangs under the root and holds callbacks that capture this item, so it goes first
    // and must not outlive the item.
    if (viewer != nullptr) {
        viewer->destroy();
        viewer = nullptr;
    }
    if (mViewerRoot != nullptr) {
        mViewerRoot->destroy();
        mViewerRoot = nullptr;
    }
}

void StreetViewItem::initialize() {
    if (!CreateAssetItemNode()) {
        return;
    }
    mNode->streetView = 1;
    if (mViewerRoot == nullptr) {
        mViewerRoot = new Node(*EngineContext()); // registered with, and destroyed by, the context
        mViewerRoot->setParent(mNode);
        pending |= kPendingRange | kPendingArrowSize | kPendingTransform;
    }
    if (viewer == nullptr) {
        viewer = StreetView::create(EngineContext());
        if (viewer == nullptr) {
            return;
        }
        viewer->setParent(mViewerRoot);
        viewer->anchor = mNode;
        viewer->screens = MainViews(EngineContext(), 2);
        // Looks the layer up at call time, so moving the item to another layer needs no new
        // callback; -1 stands for no layer.
        viewer->ownGroupCallback = [this](StreetView*) {
            const Layer* layer = GetParent();
            return layer != nullptr ? layer->GetId() : -1;
        };
        viewer->activeGroupCallback = [](StreetView*) {
            const Project* project = DocumentContext::Instance().GetCurrentProject();
            const Layer* current = project != nullptr ? project->selection.currentLayer : nullptr;
            return current != nullptr ? current->GetId() : -1;
        };
        viewer->styleCallback = [this](int, DrawListStyle& style) {
            const Layer* layer = GetParent();
            if (layer == nullptr) {
                return;
            }
            // Packs x into the lowest byte, then y and z, with the top byte full for opaque: (1,
            // 0.5, 0) gives 0xff0080ff.
            const std::uint32_t color = Byte(layer->color.x) | Byte(layer->color.y) << 8 |
                                        Byte(layer->color.z) << 16 | 0xff000000u;
            style.setColor(DrawListStyle::pointColor, color);
        };
    }
}

bool StreetViewItem::canFocus() const { return viewer != nullptr && viewer->isOpen(); }

void StreetViewItem::focusCamera() {
    if (!canFocus()) {
        return;
    }
    const std::vector<Screen*> views = MainViews(EngineContext(), 4);
    if (views.empty() || views.front() == nullptr) {
        return;
    }
    Screen* main = views.front();
    CameraManipulator* manipulator = main->getManipulator();
    const StreetView::Object* panorama = viewer->getSelectedObject();
    const filament::math::mat4 world = viewer->getWorldTransform();
    // Vertices 0, 3 and 6 are read below, so an outline with fewer than seven is treated like no
    // selection: only the main view's manipulator is centred, on the viewer's origin.
    if (panorama == nullptr || panorama->marker.shape.vertices.size() < 7) {
        if (manipulator != nullptr) {
            manipulator->setParameter("center", Transformed(world, double3(0.0)));
            manipulator->update();
        }
        return;
    }
    const auto& outline = panorama->marker.shape.vertices;
    // Vertices 0 and 6 give the midpoint, vertex 3 the point ahead. Both points are carried into
    // the world before the direction is taken, so the viewer's axis conversion is included.
    const double3 middle = Transformed(world, (outline[0] + outline[6]) * 0.5);
    const double3 forward = Transformed(world, outline[3]);
    const double3 along = forward - middle;
    // Coinciding points give no direction to normalize, so the cameras stay where they are.
    if (length(along) <= 0.0) {
        return;
    }
    const double3 direction = normalize(along);
    const double3 eye = middle - 0.4 * direction;
    double3 up(0.0, 1.0, 0.0);
    // Within about 2.6 degrees of the vertical, up is nearly parallel to the view and cannot
    // orient it; the swap turns (0, 1, 0) into (0, 0, 1).
    if (std::abs(dot(direction, up)) > 0.999) {
        up = double3(up.z, up.x, up.y);
    }
    main->getCamera()->setModelMatrix(filament::math::mat4::lookAt(eye, middle, up));
    double elevation = 0.0, distance = 0.0, yaw = 0.0;
    // The main camera has already been placed here; without all three values the other views are
    // left alone.
    if (manipulator == nullptr || !manipulator->getParameter("elevation", elevation) ||
        !manipulator->getParameter("distance", distance) ||
        !manipulator->getParameter("yaw", yaw)) {
        return;
    }
    for (std::size_t i = 1; i < views.size(); ++i) {
        CameraManipulator* other = views[i] != nullptr ? views[i]->getManipulator() : nullptr;
        if (other == nullptr) {
            continue;
        }
        other->setParameter("center", middle);
        other->setParameter("elevation", elevation);
        other->setParameter("distance", distance);
        other->setParameter("yaw", yaw);
        other->update();
    }
}

filament::math::double3 StreetViewItem::worldCenter() const {
    if (viewer == nullptr) {
        return ItemAssetable::worldCenter();
    }
    const filament::math::double4 p =
            viewer->getWorldTransform() * filament::math::double4(viewer->centre, 1.0);
    return p.w != 0.0 ? p.xyz / p.w : p.xyz;
}

filament::math::float3 StreetViewItem::worldCenterF() const {
    return filament::math::float3(worldCenter());
}

void StreetViewItem::update() {
    const bool changed = assetReference.pollChanged() && viewer != nullptr;
    // The old track is closed at once, not when the new file may be opened, so it does not stay
    // open during the wait.
    if (changed) {
        viewer->close();
    }
    if (AwaitAssetFile(changed) && viewer != nullptr) {
        viewer->open(assetReference.asset->path.string());
    }
    const Stage* onStage = stage();
    // Tested before it is consumed, so the request stays pending until the item is on a stage.
    // With elevation 3 and clip range -1 to 2 the viewer gets 2 to 5.
    if ((pending & kPendingRange) != 0 && onStage != nullptr) {
        Consume(kPendingRange);
        mVerticalRange = filament::math::float2(onStage->elevation + onStage->clipRangeY.x,
                                                onStage->elevation + onStage->clipRangeY.y);
        if (viewer != nullptr) {
            viewer->heightRange = mVerticalRange;
        }
    }
    if (Consume(kPendingArrowSize) && viewer != nullptr) {
        viewer->markerScreenSize = arrowSize;
    }
    if (Consume(kPendingTransform) && mViewerRoot != nullptr) {
        mViewerRoot->setTransform(AxisConversion(coordinate, kAxisScene));
    }
}

} // namespace Tarn::Studio::IntegrationUI
