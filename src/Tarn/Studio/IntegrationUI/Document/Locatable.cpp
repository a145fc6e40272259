/*
 * Supplies the default placement, link marker and picking for document objects. Position defaults
 * to zero and centre to position, so a kind that overrides only its position gets a matching
 * centre, marker place and point test. Picking turns the mode into a mask and tries the named
 * tests in order, using the plan object if there is one and the scene node's world box otherwise.
 * Objects that are not items have neither, which leaves them the point test alone.
 */
#include "Tarn/Studio/IntegrationUI/Document/Locatable.h"

#include <climits>

#include <math/mat4.h>
#include <math/vec2.h>
#include <math/vec3.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"
#include "Tarn/Core/DrawListStyle.h"
#include "Tarn/Pick/OrientedBox.h"
#include "Tarn/Plan/Object.h"
#include "Tarn/Scene/ScreenProjectionState.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

namespace {

constexpr double kPointTolerance = 8.0;
constexpr double kEdgeTolerance = 1.0;

/// The mask a pick mode stands for.
int PickMask(int mode, bool item) {
    // Mode 1 on an item becomes 0x10 | 0x80 = 0x90; for anything else both shorthands mean the
    // point test, the only one that needs no item.
    if (mode == Locatable::kPickDefault)
        return item ? Locatable::kPickFirst : Locatable::kPickPoint;
    if (mode == Locatable::kPickDefaultEdges) {
        return item ? Locatable::kPickPoint | Locatable::kPickSecond : Locatable::kPickPoint;
    }
    return mode;
}

} // namespace

float3 Locatable::worldPositionF() const { return float3(0.0f); }

double3 Locatable::worldPosition() const { return double3(0.0); }

// Goes through the virtual call, so an overridden position moves the centre too.
float3 Locatable::worldCenterF() const { return worldPositionF(); }

double3 Locatable::worldCenter() const { return worldPosition(); }

bool Locatable::isInRectF(const double2& min, const double2& max, const mat4f& matrix) {
    return isInRect(min, max, mat4(matrix));
}

void Locatable::drawLinkMarker(DrawList& list, std::uint32_t flags) {
    // Drops the state bits above the mode: 0x1000004 becomes 4, a linked marker under the pointer.
    const std::uint32_t mode = flags & 0xFFFFFFu;
    if (mode != kLinkCandidate && mode != kLinkLinked) return;
    Project* project = GetOwner();
    Context* context = project != nullptr ? project->context : nullptr;
    if (context == nullptr) return;
    const auto found = context->getFonts().find("::remixicon");
    if (found == context->getFonts().end() || found->second == nullptr) return;
    const char* glyph = mode == kLinkCandidate ? kIconLink : kIconUnlink;
    // Remembers whether the push took place, so that the pop below stays balanced.
    const bool font = list.pushFont(found->second);
    // Sums what each push returns, so popStyle removes exactly as many entries as were added.
    int pushed = list.pushStyleFloat(DrawListStyle::textSize, 12.0f);
    pushed += list.pushStyleColor(DrawListStyle::textColor, 0xFFFFFFFFu);
    pushed += list.pushStyleColor(DrawListStyle::textOutlineColor,
                                  (flags & 0x3000000u) != 0 ? 0xFF000000u : 0x80000000u);
    pushed += list.pushStyleFloat(DrawListStyle::textOutlineThickness, 2.0f);
    list.drawText(glyph, 3, worldPosition());
    list.popStyle(pushed);
    if (font) list.popFont(1);
}

OrientedBox& Locatable::GetWorldOrientedBox(OrientedBox& box) const {
    const Item* item = asItem();
    const ItemNode* node = item != nullptr ? item->node() : nullptr;
    // Without a node the box is reset, so nothing from the caller's earlier use of it remains.
    box = node != nullptr ? OrientedBox::FromMatrix(node->getOrientedVolume(item->worldTransform()))
                          : OrientedBox{};
    return box;
}

bool Locatable::hitTest(const ScreenProjectionState& pick, int mode) {
    Item* item = asItem();
    Plan::Object* plan = item != nullptr ? item->planObject() : nullptr;
    const ItemNode* node = item != nullptr ? item->node() : nullptr;
    const int mask = PickMask(mode, item != nullptr);
    const PickRay& ray = pick.ray();

    bool result = false;
    if ((mask & kPickPoint) != 0) {
        result = ray.hitPoint(worldPosition(), kPointTolerance, nullptr);
    }
    // A node without bounds has an empty box, which the slab test would take as everywhere.
    if ((mask & kPickBoxRay) != 0 && node != nullptr && !result) {
        OrientedBox box;
        result = !GetWorldOrientedBox(box).isEmpty() &&
                 intersectRayBox(box, ray.shifted.start, ray.shifted.direction, nullptr,
                                 &ray.viewState.origin);
    }
    // With no indexed test requested, the point and box results are final.
    if ((mask & (kPickFirst | kPickSecond | kPickThird)) == 0) {
        return result;
    }
    if (plan != nullptr) {
        const float tolerance = static_cast<float>(kPointTolerance);
        if ((mask & kPickFirst) != 0 && !result) {
            // The pick calls answer an index, and 0 is a valid hit, so the comparison is with >=
            // 0.
            result = plan->pickVertex(&pick, tolerance, nullptr, 0, INT_MAX) >= 0;
        }
        if ((mask & kPickSecond) != 0 && !result) {
            result = plan->pickEdge(&pick, tolerance, nullptr, 0, INT_MAX) >= 0;
        }
        if ((mask & kPickThird) != 0 && !result) {
            result = plan->pickBody(&pick, tolerance, nullptr, 0, INT_MAX) >= 0;
        }
        // A plan object settles the matter: a miss on it does not fall back to the node's box.
        return result;
    }
    OrientedBox box;
    if (node != nullptr && !GetWorldOrientedBox(box).isEmpty()) {
        if ((mask & kPickFirst) != 0) {
            // The first test returns at once, so with both bits set the box edges are not tried;
            // the ray through the box decides.
            return result || intersectRayBox(box, ray.shifted.start, ray.shifted.direction, nullptr,
                                             &ray.viewState.origin);
        }
        if ((mask & kPickSecond) != 0) {
            return result || box.hitEdges(ray, kEdgeTolerance, nullptr);
        }
    }
    // Reached without a usable box, or when only the third test was asked for, which has no box
    // counterpart; an earlier hit still counts.
    return result;
}

} // namespace Tarn::Studio::IntegrationUI
