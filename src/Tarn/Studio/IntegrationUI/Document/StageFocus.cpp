/*
 * Works out whether a stage or group can be focused, and at which centre, by asking its children.
 * Nested groups answer through the same virtual calls, so the result climbs the tree. The rest
 * picks the label text for the current locale and readies it for display, tells whether a stage is
 * locked, and passes clip range and elevation changes on to the reference and arrow layers.
 */
#include <algorithm>

#include <math/mat4.h>
#include <math/vec3.h>

#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleString.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/RunningMean.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroup.h"

namespace Tarn::Studio::IntegrationUI {

using namespace filament::math;

namespace {

// Stages and groups focus on their children (layers, groupables): any that can focus, and the
// mean centre of those.
template <class Children> bool AnyCanFocus(const Children& children) {
    for (const Locatable* child : children) {
        if (child != nullptr && child->canFocus()) return true;
    }
    return false;
}

// A child counts once whatever it holds: a group with a stage at 0 and a subgroup whose stages lie
// at 4 and 8 (mean 6) gets 3, not 4. The member pointer lets one loop serve both the double and
// float centres.
template <class Vector, class Children>
Vector MeanFocusCenter(const Children& children, Vector (Locatable::*center)() const) {
    RunningMean<Vector> mean;
    for (const Locatable* child : children) {
        if (child != nullptr && child->canFocus()) mean.add((child->*center)());
    }
    return mean.value;
}

} // namespace

const std::string& LocaleString::Current() const { return Get(LocaleConfig::Current().primary); }

// Without multiLine the result points into text itself and lives only as long as that string is
// unchanged. Otherwise it is a copy in a scratch buffer, cut to kScratchBufferSize - 1 characters
// so that the terminator fits.
const char* LabelForDisplay(const std::string& text, bool multiLine) {
    if (!multiLine) return text.c_str();
    char* buffer = NextScratchBuffer();
    const std::size_t length = std::min(text.size(), kScratchBufferSize - 1);
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        buffer[i] = (c == '\t' || c == '\n') ? ' ' : c;
    }
    buffer[length] = '\0';
    return buffer;
}

// --- Stage ----------------------------------------------------------------------------------

const char* Stage::displayName() const {
    const std::string& text = label.Current();
    if (!text.empty()) return LabelForDisplay(text, (state & kMultiLineLabel) != 0);
    return Identifiable::displayName();
}

// While the flag is on, every stage but the current one counts as locked.
bool Stage::isLocked() const {
    return DocumentContext::Instance().GetFlag(GlobalFlag::StageLock, false) && !IsCurrentStage();
}

bool Stage::canFocus() const { return AnyCanFocus(layers); }

double3 Stage::worldCenter() const {
    return MeanFocusCenter<double3>(layers, &Locatable::worldCenter);
}

float3 Stage::worldCenterF() const {
    return MeanFocusCenter<float3>(layers, &Locatable::worldCenterF);
}

void Stage::ForwardClipRange() {
    for (Layer* layer : layers) {
        if (layer == nullptr) continue;
        if (layer->layerType != kLayerReference && layer->layerType != kLayerArrow) continue;
        for (Item* item : layer->items) {
            if (item != nullptr) item->onStageClipRangeChanged();
        }
    }
}

void Stage::ApplyElevation() {
    mat4 matrix = transform();
    // Column 3, row 1 is the y translation: elevation 12 puts the stage node at y 12, and the
    // layers below get -12.
    matrix[3][1] = elevation;
    setTransform(matrix);
    // Georeferenced content keeps its absolute height while the stage node moves.
    matrix[3][1] = -static_cast<double>(elevation);
    for (Layer* layer : layers) {
        if (layer != nullptr &&
            (layer->layerType == kLayerReference || layer->layerType == kLayerArrow)) {
            layer->setTransform(matrix);
        }
    }
}

// --- StageGroup -----------------------------------------------------------------------------

bool StageGroup::canFocus() const { return AnyCanFocus(children); }

double3 StageGroup::worldCenter() const {
    return MeanFocusCenter<double3>(children, &Locatable::worldCenter);
}

float3 StageGroup::worldCenterF() const {
    return MeanFocusCenter<float3>(children, &Locatable::worldCenterF);
}

} // namespace Tarn::Studio::IntegrationUI
