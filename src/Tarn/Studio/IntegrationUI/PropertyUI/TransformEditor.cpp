/*
 * Edits the transforms of all selected items through one set of nine number fields. refresh
 * rebuilds the item entries when the project or the selection hash changes; render draws the
 * fields over the shared values, marks a finished edit in sameMask and calls commit. commit gives
 * the marked fields to each entry and pushes one command per item in a single batch. refresh has
 * to run before render, or the entries may belong to an earlier selection.
 */
#include "Tarn/Studio/IntegrationUI/PropertyUI/TransformEditor.h"

#include <imgui.h>

#include <cstdio>

#include "Tarn/Core/TransformMath.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandItemTransform.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"

namespace Tarn::Studio::IntegrationUI {

using filament::math::double3;

namespace {

constexpr const char* kFieldKeys[TransformEditor::kFieldCount] = {
        "Translation (X)", "Translation (Y)", "Translation (Z)", "Rotation (X)", "Rotation (Y)",
        "Rotation (Z)",    "Scaling (X)",     "Scaling (Y)",     "Scaling (Z)"};

constexpr double kRadiansPerDegree = 0.017453292519943295;

// Fields 0 to 2 are translation, 3 to 5 Euler angles and 6 to 8 scale: field 7 picks scale and 7 %
// 3 = 1, its y.
double& Component(Tarn::Impl::TRS& trs, int field) {
    double3& part = field < 3 ? trs.translation : field < 6 ? trs.euler : trs.scale;
    return part[field % 3];
}

} // namespace

double& TransformEditor::sharedValue(int field) { return Component(shared, field); }

void TransformEditor::refresh(bool force) {
    Project* current = DocumentContext::Instance().GetCurrentProject();
    const std::uint32_t hash = current != nullptr ? current->selection.hash : 0;
    if (!force && current == project && hash == selectionHash) return;
    project = current;
    selectionHash = hash;
    shared = Tarn::Impl::TRS{};
    sameMask = 0;
    entries.clear();
    if (current == nullptr) return;
    for (Identifiable* object : current->selection.selected) {
        if (Item* item = object != nullptr ? object->asItem() : nullptr)
            entries.push_back(Entry{item, {}, {}});
    }
}

bool TransformEditor::render() {
    bool committed = false;
    char label[256];
    for (int field = 0; field < kFieldCount; ++field) {
        const char* key = kFieldKeys[field];
        std::snprintf(label, sizeof label, "%s###%s", Localize(key), key);
        const bool same = (sameMask & (1u << field)) != 0;
        // An unmarked field shows a literal "*" instead of its shared value.
        ImGui::InputDouble(label, &sharedValue(field), 0.0, 0.0, same ? "%.6f" : "*");
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            sameMask |= 1u << field;
            committed = true;
        }
    }
    if (committed) commit();
    return committed;
}

void TransformEditor::commit() {
    for (Entry& entry : entries) {
        entry.before.fromMatrix(entry.object->transform());
        entry.after = entry.before;
        for (int field = 0; field < kFieldCount; ++field) {
            // Unmarked fields keep the item's own value. Marks last until the next rebuild, so a
            // later commit writes earlier edits again.
            if (sameMask & (1u << field)) Component(entry.after, field) = Component(shared, field);
        }
        // Edits reach only the Euler angles, in degrees, so the quaternion is derived again from
        // them: 90 becomes about 1.5708 radians.
        entry.after.rotation =
                Tarn::Impl::QuaternionFromEuler(entry.after.euler * kRadiansPerDegree);
    }
    CommandManager& manager = CommandManager::Get();
    manager.BeginBatch();
    for (Entry& entry : entries) {
        const auto after = entry.after.toMatrix();
        const auto before = entry.before.toMatrix();
        CommandItemTransform* command = manager.Push<CommandItemTransform>(
                CommandAction::Applied, entry.object, before, after);
        if (command != nullptr) command->redo();
    }
    manager.EndBatch();
}

} // namespace Tarn::Studio::IntegrationUI
