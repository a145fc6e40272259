/*
 * Draws the property rows for audio and object configurations, for one audio record or for several
 * selected objects at once. The multiple editors work on a shared record whose sharedMask tells,
 * bit by bit, which fields have a common value to show. A value entered in a row lands in the
 * shared record, is copied to every object that has such a configuration, and sets the row's bit.
 * The combos use -1 for "no common value", and picking that row clears the bit again. The
 * functions return whether a row was used, so the caller can notify the objects.
 */
#include "Tarn/Studio/IntegrationUI/AREditables/ARConfigEditors.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "Tarn/Studio/IntegrationUI/ARModel/AudioARItem.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/ARModel/VideoARItem.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// The position in each of these tables is the number stored in the record, so reordering names
// would change the meaning of stored values. The row counts are passed separately at the calls and
// must match.
constexpr const char* kPlayerTypes[] = {"Background", "Main"};
constexpr const char* kCurveTypes[] = {"Smoothstep", "Logarithmic", "Inverse"};
constexpr const char* kVisibilities[] = {"Around", "Navigation", "Always"};

bool IsDisabled(DisabledRows disabled, std::string_view row) {
    // Compares the untranslated row name exactly, so the set works in any display language.
    return std::find(disabled.begin(), disabled.end(), row) != disabled.end();
}

/// Draws the row disabled when its name is in the set.
template <class Draw> bool Row(DisabledRows disabled, std::string_view name, Draw draw) {
    // Widgets between BeginDisabled() and EndDisabled() ignore input, so a disabled row is still
    // drawn but reports no change. The two calls must stay paired, which is why the state is kept
    // in a local.
    const bool off = IsDisabled(disabled, name);
    if (off) ImGui::BeginDisabled();
    const bool changed = draw();
    if (off) ImGui::EndDisabled();
    return changed;
}

/// Different, with a NaN on either side counting as different.
bool Differs(float a, float b) { return !(a == b); }

// Finds the audio record inside an item, or null for a null item and for other classes. The class
// must match exactly; an object of a derived class is not recognised.
AudioConfigAR* AudioOf(Identifiable* item) {
    if (item == nullptr) return nullptr;
    if (item->typeInfo() == typeid(VideoARItem))
        return &static_cast<VideoARItem*>(item)->audioConfig;
    if (item->typeInfo() == typeid(AudioARItem))
        return &static_cast<AudioARItem*>(item)->audioConfig;
    return nullptr;
}

template <class Field> void StoreAudio(Identifiable* const* items, std::size_t count, Field field) {
    for (std::size_t i = 0; i < count; ++i) {
        // Items without an audio record are skipped, so a mixed array is accepted.
        if (AudioConfigAR* config = AudioOf(items[i])) field(*config);
    }
}

} // namespace

bool NamedValueCombo(const char* label, const char* const* names, int count, std::int32_t* value,
                     const char* mixedText) {
    const char* preview = "";
    // A value of -1 without a mixed text fails both tests, as does 5 in a list of 3 names, and the
    // preview stays empty; names is thus not indexed out of range.
    if (*value == -1 && mixedText != nullptr) preview = mixedText;
    else if (*value >= 0 && *value < count) preview = Localize(names[*value]);
    bool picked = false;
    if (ImGui::BeginCombo(label, preview)) {
        // Picking this row counts as a pick even when the value was already -1.
        if (mixedText != nullptr && ImGui::Selectable(mixedText, *value == -1)) {
            *value = -1;
            picked = true;
        }
        for (int row = 0; row < count; ++row) {
            // The row number is part of the widget ID, so two names that translate to the same
            // text remain separate entries.
            ImGui::PushID(row);
            if (ImGui::Selectable(Localize(names[row]), *value == row)) {
                *value = row;
                picked = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return picked;
}

void RenderAudioConfigEditable(AudioConfigAR& config, DisabledRows disabled) {
    bool changed = false;
    // The |= form evaluates every Row() call. A short-circuiting || would stop drawing the
    // remaining rows in the frame where an earlier one changed.
    changed |= Row(disabled, "Volume", [&] {
        return ImGui::DragFloat(Localize("Volume"), &config.volume, 0.01f, 0.0f, 1.0f, "%.3f");
    });
    changed |= Row(disabled, "Fade In", [&] {
        return ImGui::DragFloat(Localize("Fade In"), &config.fadeIn, 0.01f, 0.0f, 8.0f, "%.3f");
    });
    changed |= Row(disabled, "Fade Out", [&] {
        return ImGui::DragFloat(Localize("Fade Out"), &config.fadeOut, 0.01f, 0.0f, 8.0f, "%.3f");
    });
    changed |= Row(disabled, "Spatial",
                   [&] { return ImGui::Checkbox(Localize("Spatial"), &config.isSpatial); });
    changed |= Row(disabled, "Looping",
                   [&] { return ImGui::Checkbox(Localize("Looping"), &config.isLoop); });
    changed |= Row(disabled, "Player Type", [&] {
        return NamedValueCombo(Localize("Player Type"), kPlayerTypes, 2, &config.playerType);
    });
    changed |= Row(disabled, "Spatial Curve Type", [&] {
        return NamedValueCombo(Localize("Spatial Curve Type"), kCurveTypes, 3,
                               &config.spatialCurveType);
    });
    // The flag is raised here but not lowered; clearing it is left to whoever consumes the change.
    if (changed) config.changed = true;
}

bool RenderAudioConfigEditableMultiple(AudioConfigAR& shared, Identifiable* const* items,
                                       std::size_t count, DisabledRows disabled) {
    bool result = false;
    // value and field name the same member: the first is the shared copy that the widget edits,
    // the second selects the target in each item.
    auto floatRow = [&](const char* name, float* value, float max, const char* format,
                        std::uint32_t bit, float AudioConfigAR::*field) {
        Row(disabled, name, [&] {
            // The "*" format has no conversion, so ImGui prints the star in place of the number.
            // Dragging still starts from the shared value. The text is chosen before the edit, so
            // the number appears in the next frame.
            const char* shown = (shared.sharedMask & bit) != 0 ? format : "*";
            if (!ImGui::DragFloat(Localize(name), value, 0.01f, 0.0f, max, shown)) return false;
            StoreAudio(items, count, [&](AudioConfigAR& config) {
                if (Differs(config.*field, *value)) config.*field = *value;
            });
            shared.sharedMask |= bit;
            result = true;
            return true;
        });
    };
    floatRow("Volume", &shared.volume, 1.0f, "%.2f", AudioConfigAR::kSharedVolume,
             &AudioConfigAR::volume);
    floatRow("Fade In", &shared.fadeIn, 8.0f, "%.3f", AudioConfigAR::kSharedFadeIn,
             &AudioConfigAR::fadeIn);
    floatRow("Fade Out", &shared.fadeOut, 8.0f, "%.3f", AudioConfigAR::kSharedFadeOut,
             &AudioConfigAR::fadeOut);
    auto boolRow = [&](const char* name, bool AudioConfigAR::*field, std::uint32_t bit) {
        Row(disabled, name, [&] {
            // The checkbox draws the shared flag without looking at the mask. A click flips that
            // flag first, and the flipped value is then copied to the items.
            if (!ImGui::Checkbox(Localize(name), &(shared.*field))) return false;
            StoreAudio(items, count, [&](AudioConfigAR& config) { config.*field = shared.*field; });
            shared.sharedMask |= bit;
            result = true;
            return true;
        });
    };
    boolRow("Spatial", &AudioConfigAR::isSpatial, AudioConfigAR::kSharedSpatial);
    boolRow("Looping", &AudioConfigAR::isLoop, AudioConfigAR::kSharedLoop);
    auto comboRow = [&](const char* name, const char* const* names, int rows,
                        std::int32_t AudioConfigAR::*field, std::uint32_t bit) {
        Row(disabled, name, [&] {
            // Works on a local so that -1 does not get into the shared record. With the bit clear
            // the combo shows "*"; picking "Main" gives 1, which is stored in the shared record
            // and the items, and sets the bit.
            std::int32_t value = (shared.sharedMask & bit) != 0 ? shared.*field : -1;
            if (!NamedValueCombo(LocalizedLabel(name), names, rows, &value, "*")) return false;
            if (value == -1) {
                // The shared field keeps its former number; clearing the bit is enough to show "*"
                // again.
                shared.sharedMask &= ~bit;
            } else {
                shared.*field = value;
                StoreAudio(items, count, [&](AudioConfigAR& config) { config.*field = value; });
                shared.sharedMask |= bit;
            }
            // Set for the "*" row too, so the caller sees a used row although no item changed.
            result = true;
            return true;
        });
    };
    comboRow("Player Type", kPlayerTypes, 2, &AudioConfigAR::playerType,
             AudioConfigAR::kSharedPlayerType);
    comboRow("Spatial Curve Type", kCurveTypes, 3, &AudioConfigAR::spatialCurveType,
             AudioConfigAR::kSharedSpatialCurveType);
    return result;
}

bool RenderObjectConfigEditableMultiple(ObjectConfigAR& shared, Identifiable* const* owners,
                                        std::size_t count) {
    // Applies an assignment to the owners for which GetObjectConfig() finds a record and skips the
    // rest.
    auto store = [&](auto assign) {
        for (std::size_t i = 0; i < count; ++i) {
            if (ObjectConfigAR* config = GetObjectConfig(owners[i])) assign(*config);
        }
    };
    bool result = false;
    // Same scheme as the audio combos: -1 stands for a clear bit and stays in this local.
    std::int32_t visibility =
            (shared.sharedMask & ObjectConfigAR::kSharedVisibility) != 0 ? shared.visibility : -1;
    if (NamedValueCombo(LocalizedLabel("Visibility"), kVisibilities, 3, &visibility, "*")) {
        if (visibility == -1) {
            shared.sharedMask &= ~ObjectConfigAR::kSharedVisibility;
        } else {
            shared.visibility = visibility;
            store([&](ObjectConfigAR& config) { config.visibility = visibility; });
            shared.sharedMask |= ObjectConfigAR::kSharedVisibility;
        }
        result = true;
    }
    auto rangeRow = [&](const char* key, float ObjectConfigAR::*field, std::uint32_t bit) {
        const char* format = (shared.sharedMask & bit) != 0 ? "%.4f" : "*";
        // Equal limits of 0 mean no clamping in ImGui, so the range has no upper bound here. At a
        // speed of 0.1, dragging by 10 pixels changes the value by 1.
        if (!ImGui::DragFloat(LocalizedLabel(key), &(shared.*field), 0.1f, 0.0f, 0.0f, format)) {
            return;
        }
        const float value = shared.*field;
        store([&](ObjectConfigAR& config) {
            if (Differs(config.*field, value)) config.*field = value;
        });
        shared.sharedMask |= bit;
        result = true;
    };
    rangeRow("Rendering Range", &ObjectConfigAR::renderingRange,
             ObjectConfigAR::kSharedRenderingRange);
    rangeRow("Action Range", &ObjectConfigAR::actionRange, ObjectConfigAR::kSharedActionRange);
    return result;
}

} // namespace Tarn::Studio::IntegrationUI
