/*
 * Shows the selected street-view item's panorama in an ImGui window with zoom and pan, with the
 * stage's annotations drawn over it as boxes. Each frame, bindProject comes first, then update
 * follows the selection and picks up the panorama and its off-screen view, drawOverlay renders
 * into that view, and window shows either the rendered view or the plain panorama texture. The
 * item, image and view pointers are shared by these steps and not owned, so each step checks that
 * the item is alive and the panorama is still the one shown. Pointer input is handled against the
 * geometry stored by the previous frame.
 */
#include "Tarn/Studio/IntegrationUI/Windows/StreetViewerWindow.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Scene/Offscreen.h"
#include "Tarn/Studio/IntegrationUI/Document/AnnotationItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/SurveyItems/StreetViewItem.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/StreetView/StreetView.h"

#include <filament/Scene.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace Tarn::Studio::IntegrationUI {

namespace {

using float2 = filament::math::float2;

ImVec2 ToImVec(float2 v) { return ImVec2(v.x, v.y); }

// Values outside 0 to 1 are clamped before rounding, so a channel can't spill into its neighbour
// when packed; 0.5 gives 127.5, rounded to 128.
std::uint32_t ColorByte(float value) {
    return std::uint32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

} // namespace

// Clearing the project as well makes bindProject treat the next one as new, even if it was
// allocated at the same address.
StreetViewerWindow::StreetViewerWindow() {
    DocumentContext::Instance().OnProjectDisposed([this](Project*) {
        project = nullptr;
        item = nullptr;
        image = nullptr;
        overlayTarget = nullptr;
    });
}

StreetViewerWindow& StreetViewerWindow::Instance() {
    static StreetViewerWindow window;
    return window;
}

// One wheel notch at the default step takes 1.0 to 1.05; at the limits further notches change
// nothing.
float StreetViewerWindow::Zoom(float zoom, float wheel, float step) {
    return std::clamp(zoom + wheel * step, 1.0f, 3.0f);
}

// With scroll 100, view 400 and ratio 1.5, a pointer at 100 gives 150, which keeps the near edge
// in place. A pointer at 300 gives (100 + 400) * 1.5 - 400 = 350, which keeps the far edge in
// place.
float StreetViewerWindow::RescaleScroll(float scroll, float view, float pointer, float ratio) {
    if (pointer < view * 0.5f) return scroll * ratio;
    return (scroll + view) * ratio - view;
}

// A view of 800 by 400 at zoom 2 is a box of 1600 by 800; an image of aspect 1 is limited by the
// height and becomes 800 by 800. An unknown aspect or an empty view gives a zero size, which the
// caller must handle.
float2 StreetViewerWindow::FitImage(float2 view, float aspect, float zoom) {
    const float2 box = view * zoom;
    if (!(aspect > 0.0f) || box.x <= 0.0f || box.y <= 0.0f) return float2(0.0f);
    return box.x / box.y > aspect ? float2(box.y * aspect, box.y) : float2(box.x, box.x / aspect);
}

void StreetViewerWindow::bindProject(Project* current) {
    // Called every frame, so the same project must cost nothing and keep its draw list.
    if (current == project) return;
    project = current;
    if (overlay != nullptr) {
        overlay->destroy();
        overlay = nullptr;
    }
    if (project != nullptr && project->context != nullptr) {
        overlay = DrawList::create(*project->context);
        // The panorama's camera view has no post-processing: its own pixel values are kept.
        overlay->setDrawnWithoutPostProcessing(true);
    }
}

bool StreetViewerWindow::update() {
    if (project != nullptr && project->selection.Front() != nullptr) {
        Identifiable* front = project->selection.Front();
        StreetViewItem* selected = front != nullptr ? front->asStreetViewItem() : nullptr;
        if (selected != nullptr && selected != item) {
            // The former item may have been deleted since the last frame, so it is asked whether
            // it is alive before it is touched.
            if (item != nullptr && ReferenceInfo::IsAlive(item)) item->deselect();
            selected->select();
            item = selected;
            // Forgetting the image makes the comparison below see a change, so the window opens
            // and resets its zoom for the new item.
            image = nullptr;
        }
    }
    // When something other than a street view is selected, the previous item stays shown as long
    // as it is alive.
    if (item == nullptr || !ReferenceInfo::IsAlive(item) || item->viewer == nullptr) return false;
    StreetView::Object* panorama = item->viewer->getSelectedObject();
    if (panorama == nullptr) return false;
    // Returns at once when the texture exists, so calling it each frame only does work after a
    // change or a release.
    panorama->prepareTexture();
    // The window is opened only when the panorama changes; once closed, it stays closed while the
    // same one remains selected.
    if (panorama != image) {
        image = panorama;
        overlayTarget = item->viewer->getSelectedView();
        open = true;
        zoom = 1.0f;
        mPreviousZoom = 1.0f;
        mScroll = float2(0.0f);
    }
    return true;
}

bool StreetViewerWindow::drawOverlay() {
    if (overlayTarget == nullptr || overlay == nullptr || item == nullptr ||
        !ReferenceInfo::IsAlive(item) || item->viewer == nullptr) {
        return false;
    }
    StreetView::Object* panorama = item->viewer->getSelectedObject();
    Stage* stage = item->stage();
    // overlayTarget was taken along with image, so if the viewer has moved on to another panorama
    // the view may no longer belong to this one.
    if (panorama == nullptr || panorama != image || stage == nullptr) return false;
    std::vector<AnnotationItem*> annotations;
    for (Layer* layer : stage->layers) {
        if (layer == nullptr || !Layer::AcceptsItemKind(layer, kItemTypeAnnotation)) continue;
        for (Item* candidate : layer->items) {
            if (AnnotationItem* annotation =
                        candidate != nullptr ? candidate->asAnnotationItem() : nullptr) {
                annotations.push_back(annotation);
            }
        }
    }
    // With nothing to draw over the image, the caller falls back to the panorama's own texture and
    // no render is spent.
    if (annotations.empty()) return false;

    using filament::math::double3;
    using filament::math::double4;
    using filament::math::mat4;
    DrawList& list = *overlay;
    list.reset();
    // The panorama's position is in the viewer's own coordinates, so the node's world transform is
    // applied to it.
    const double3 eye =
            (item->viewer->getWorldTransform() * double4(panorama->getPosition(), 1.0)).xyz;
    // The former domain is kept so that it can be put back once the boxes and the image are
    // recorded.
    const int domain = list.spaceDomain();
    list.setSpaceDomain(1);
    // Everything is shifted so that the camera's position becomes the origin.
    list.pushTransform(mat4::translation(-eye), false);
    for (AnnotationItem* annotation : annotations) {
        const Box bounds = annotation->localBounds();
        // Maps the cube from -1 to 1 on each axis onto the annotation's local bounds: scaled by
        // the half extents, then moved to the centre.
        const mat4 box(double4(bounds.halfExtent.x, 0.0, 0.0, 0.0),
                       double4(0.0, bounds.halfExtent.y, 0.0, 0.0),
                       double4(0.0, 0.0, bounds.halfExtent.z, 0.0), double4(bounds.center, 1.0));
        const auto& c = annotation->color;
        list.pushStyleInt(DrawListStyle::drawFlags, 2);
        list.pushStyleFloat(DrawListStyle::lineWidth, 1.0f);
        // The red byte is lowest and alpha highest: the colour (1, 0.5, 0, 1) packs to 0xFF0080FF.
        list.pushStyleColor(DrawListStyle::lineColor, ColorByte(c.x) | ColorByte(c.y) << 8 |
                                                              ColorByte(c.z) << 16 |
                                                              ColorByte(c.w) << 24);
        list.drawOrientedBox(annotation->worldTransform() * box);
        // Must equal the number of styles pushed above, or styles would pile up from one
        // annotation to the next.
        list.popStyle(3);
    }
    if (panorama->getTexture() != nullptr) {
        list.drawImage(panorama->getTexture(), false, float2(-1.0f, -1.0f), float2(2.0f, 0.0f),
                       float2(0.0f, 2.0f), filament::math::float4(1.0f),
                       filament::math::float4(0.0f, 0.0f, 1.0f, 1.0f));
    }
    list.popTransform(1);
    list.setSpaceDomain(domain);
    list.prepare();
    if (filament::Scene* scene = overlayTarget->getScene()) {
        const std::size_t count = list.getContentCount();
        const utils::Entity* content = list.getContent();
        for (std::size_t i = 0; i < count; ++i) {
            // The scene keeps its entities between frames, so only those it doesn't hold yet are
            // added.
            if (!scene->hasEntity(content[i])) scene->addEntity(content[i]);
        }
    }
    overlayTarget->render();
    return true;
}

// update must run before drawOverlay, which relies on the image and view it set. Both run before
// the open test because update may be what opens the window.
void StreetViewerWindow::render() {
    update();
    const bool overlayDrawn = drawOverlay();
    if (!open) return;
    window(overlayDrawn);
}

void StreetViewerWindow::window(bool overlayDrawn) {
    const StreetView::Object* panorama =
            item != nullptr && ReferenceInfo::IsAlive(item) && item->viewer != nullptr
                    ? item->viewer->getSelectedObject()
                    : nullptr;
    if (panorama == nullptr || panorama != image) {
        ImGui::TextDisabled("%s", Localize("No street view selected"));
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Waits for a panorama with a known size. The size in pixels is divided by the framebuffer
    // scale because ImGui sizes windows in logical units: 2000 pixels at scale 2 with padding 8
    // give 1000 + 16 = 1016. FirstUseEver leaves a size ImGui remembers alone.
    if (sizePending && panorama->width > 0 && panorama->height > 0) {
        sizePending = false;
        const float scaleX =
                io.DisplayFramebufferScale.x > 0.0f ? io.DisplayFramebufferScale.x : 1.0f;
        const float scaleY =
                io.DisplayFramebufferScale.y > 0.0f ? io.DisplayFramebufferScale.y : 1.0f;
        ImGui::SetWindowSize(ImVec2(float(panorama->width) / scaleX + 2.0f * style.WindowPadding.x,
                                    float(panorama->height) / scaleY + ImGui::GetFrameHeight() +
                                            2.0f * style.WindowPadding.y),
                             ImGuiCond_FirstUseEver);
    }
    // The geometry of the previous frame gives the view and where the pointer acts.
    if (mHasGeometry) {
        viewSize = mContentMax - mContentMin;
        const float2 pointer(io.MousePos.x, io.MousePos.y);
        const bool over = pointer.x >= mContentMin.x && pointer.y >= mContentMin.y &&
                          pointer.x < mContentMax.x && pointer.y < mContentMax.y;
        if (over) {
            if (io.MouseWheel != 0.0f) zoom = Zoom(zoom, io.MouseWheel, zoomStep);
            if (io.MouseClicked[0]) lastPointer = pointer;
        }
        // The scroll is rescaled by the zoom really applied, so a wheel turn at the limit of the
        // range doesn't move the image.
        if (std::abs(zoom - mPreviousZoom) >= 1e-4f) {
            const float ratio = zoom / mPreviousZoom;
            const float2 local = pointer - mContentMin;
            mScroll.x = RescaleScroll(mScroll.x, viewSize.x, local.x, ratio);
            mScroll.y = RescaleScroll(mScroll.y, viewSize.y, local.y, ratio);
            mPreviousZoom = zoom;
        }
        // The frame of the click only records the pointer; dragging starts with the next one.
        // Subtracting the movement makes the image follow the pointer.
        if (over && io.MouseDown[0] && !io.MouseClicked[0]) {
            mScroll -= (pointer - lastPointer) * panFactor;
            lastPointer = pointer;
        }
    }
    const float aspect =
            panorama->height > 0 ? float(panorama->width) / float(panorama->height) : 0.0f;
    const float2 imageSize = FitImage(viewSize, aspect, zoom);
    // The content is never smaller than the view, so the scroll range below can't turn negative:
    // content 1600 in a view of 800 allows 0 to 800.
    const float2 content = max(imageSize, viewSize);
    mScroll = clamp(mScroll, float2(0.0f), max(content - viewSize, float2(0.0f)));

    // Scroll and content size apply to the next window begun, so they must be set before
    // BeginChild. The wheel is kept from scrolling the child because it zooms here.
    ImGui::SetNextWindowScroll(ToImVec(mScroll));
    ImGui::SetNextWindowContentSize(ToImVec(content));
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_AlwaysHorizontalScrollbar |
                                   ImGuiWindowFlags_AlwaysVerticalScrollbar;
    if (ImGui::BeginChild("###street.viewer.image", available, false, flags)) {
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        // The visible part of the child, without its scroll bars.
        const ImRect inner = ImGui::GetCurrentWindow()->InnerRect;
        mContentMin = float2(inner.Min.x, inner.Min.y);
        mContentMax = float2(inner.Max.x, inner.Max.y);
        // The first frame has no earlier geometry, so the default empty view gave a zero image
        // size above and a placeholder is laid out; the image appears once the view is known.
        if (!mHasGeometry) viewSize = mContentMax - mContentMin;
        mHasGeometry = true;
        // A smaller image is centred.
        const float2 offset = max((viewSize - imageSize) * 0.5f, float2(0.0f));
        ImGui::SetCursorScreenPos(ImVec2(origin.x + offset.x, origin.y + offset.y));
        filament::Texture* overlayTexture =
                overlayDrawn ? overlayTarget->getColorTexture() : nullptr;
        if (overlayTexture != nullptr && imageSize.x > 0.0f && imageSize.y > 0.0f) {
            // OpenGL render targets hold their rows bottom first.
            Context* context = project != nullptr ? project->context : nullptr;
            // Without a known context the rows are taken as bottom first. Swapping the vertical
            // texture coordinates then shows the image upright.
            const bool bottomFirst =
                    context == nullptr || context->getBackend() != Context::BACKEND_METAL;
            ImGui::Image(static_cast<ImTextureID>(overlayTexture), ToImVec(imageSize),
                         bottomFirst ? ImVec2(0, 1) : ImVec2(0, 0),
                         bottomFirst ? ImVec2(1, 0) : ImVec2(1, 1));
        } else if (panorama->getTexture() != nullptr && imageSize.x > 0.0f && imageSize.y > 0.0f) {
            // Panorama rows are uploaded top first, as ImGui draws them.
            ImGui::Image(static_cast<ImTextureID>(panorama->getTexture()), ToImVec(imageSize),
                         ImVec2(0, 0), ImVec2(1, 1));
        } else {
            // An item must follow the cursor move for ImGui to extend the child's layout, so a
            // placeholder of at least 1 by 1 is laid out.
            ImGui::Dummy(ToImVec(max(imageSize, float2(1.0f))));
        }
    }
    // ImGui wants EndChild whatever BeginChild returned, hence its place outside the condition.
    ImGui::EndChild();
}

void RenderStreetViewerWindow() {
    StreetViewerWindow& window = StreetViewerWindow::Instance();
    window.bindProject(DocumentContext::Instance().GetCurrentProject());
    window.render();
}

void FollowStreetViewSelection() {
    StreetViewerWindow& window = StreetViewerWindow::Instance();
    window.bindProject(DocumentContext::Instance().GetCurrentProject());
    window.update();
}

} // namespace Tarn::Studio::IntegrationUI
