// The property panels of machines, states, transitions and runnables. They write the model in
// place; only removing a machine goes through the editor's history.
#include "Tarn/VisualFSM/Editor/FSMProperties.h"

#include <algorithm>
#include <cstring>

#include <imgui.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/NextScratchBuffer.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMVocabulary.h"
#include "Tarn/VisualFSM/FlagSet.h"
#include "Tarn/VisualFSM/Editor/MenuLabel.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"

namespace Tarn::VisualFSM {

using Studio::Localize;

namespace {
const ImVec2 kGroupPadding(8.0f, 8.0f);
constexpr ImU32 kGroupFill = IM_COL32(38, 38, 38, 255);    // (0.15, 0.15, 0.15)
constexpr ImU32 kRunnableFill = IM_COL32(51, 51, 51, 255); // (0.2, 0.2, 0.2)
constexpr float kMaxWaitSeconds = 300.0f;
constexpr float kMinWaitSeconds = 0.001f;
constexpr float kMaxFadeSeconds = 5.0f;

// The result lies in a scratch buffer, so the caller does not free it; longer text is cut to fit.
// A format with a single %s leaves b unused, which is why b may be omitted.
const char* Format(const char* format, const char* a, const char* b = "") {
    char* buffer = NextScratchBuffer();
    std::snprintf(buffer, kScratchBufferSize, format, a, b);
    return buffer;
}

// The format must take a string and then an int. With "##" ImGui hashes the text and the number,
// so equal names in a list stay apart; with "###" the id comes from that marker onwards, so the
// visible text may change while the widget is in use.
const char* FormatIndexed(const char* format, const char* text, int index) {
    char* buffer = NextScratchBuffer();
    std::snprintf(buffer, kScratchBufferSize, format, text, index);
    return buffer;
}

const char* FormatIconLabel(const char* format, const char* icon, const char* text, int index) {
    char* buffer = NextScratchBuffer();
    std::snprintf(buffer, kScratchBufferSize, format, icon, text, index);
    return buffer;
}

// ImGui reads a negative width as a distance from the right edge, so this tiny one stretches the
// button over the remaining width.
bool FullWidthButton(const char* label) { return ImGui::Button(label, ImVec2(-FLT_MIN, 0.0f)); }

// The button turns red just while hovered or pressed. Both colours are popped before returning, so
// callers need no clean-up.
bool RemoveButton(const char* label, bool fullWidth) {
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(1.0f, 0.0f, 0.0f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.8f, 0.0f, 0.0f, 1.0f));
    bool pressed = fullWidth ? FullWidthButton(label) : ImGui::Button(label);
    ImGui::PopStyleColor(2);
    return pressed;
}

/// A text field over a NUL-terminated text inside the runnable's parameter block.
bool ParameterText(const char* label, Runnable& runnable, std::size_t offset, std::size_t capacity,
                   ImGuiInputTextFlags flags = ImGuiInputTextFlags_CharsNoBlank) {
    // The field edits the parameter bytes directly, so there is no copy to write back after a
    // change.
    auto* text = reinterpret_cast<char*>(runnable.parameters.data() + offset);
    // InputText reads up to a NUL. Setting the last byte first keeps it inside the field even when
    // the stored bytes have no terminator.
    text[capacity - 1] = '\0';
    return ImGui::InputText(label, text, capacity, flags);
}

/// The flags picker of Unset Flag and Set Flag: entries of the flag set copy into the flag.
void FlagEntries(Runnable& runnable, bool deletable) {
    // A copy of the names, so removing a flag below neither disturbs the loop nor invalidates
    // flagName.
    std::vector<std::string> names = runnable.flagSet->names();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        const std::string& flagName = names[static_cast<std::size_t>(i)];
        if (deletable) {
            // The row spans the width, and AllowItemOverlap lets the delete button drawn on top of
            // it receive its own clicks.
            if (ImGui::Selectable(FormatIndexed("%s##%d", flagName.c_str(), i), false,
                                  ImGuiSelectableFlags_AllowItemOverlap)) {
                runnable.setTextAt(RunnableField::kFlag, RunnableField::kFlagSize, flagName);
            }
            ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 30.0f);
            // Transparent in all three states, so just the icon shows.
            ImGui::PushStyleColor(ImGuiCol_Button, 0);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, 0);
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, 0);
            bool remove = ImGui::SmallButton(FormatIndexed("%s###delete.flag.%d", kIconDelete, i));
            ImGui::PopStyleColor(3);
            if (remove) {
                // Deleting the flag this runnable uses clears its whole parameter block, which
                // also drops a name being typed in SetFlagEditor.
                if (runnable.flag() == flagName) runnable.parameters.fill(0);
                runnable.flagSet->remove(flagName);
            }
        } else if (ImGui::Selectable(FormatIndexed("%s##%d", flagName.c_str(), i), false)) {
            runnable.setTextAt(RunnableField::kFlag, RunnableField::kFlagSize, flagName);
        }
    }
}

// Picking, deleting and adding flags happen in one popup. Adding a name puts it in the flag set
// but does not select it for the runnable.
void SetFlagEditor(Runnable& runnable) {
    if (!runnable.flagSet) return;
    std::string current(runnable.flag());
    const char* preview = current.empty() ? Localize("-") : current.c_str();
    if (!ImGuiEx::BeginCombo(MenuLabel("Flag", "combo.flags"), preview,
                             ImGuiComboFlags_HeightLarge))
        return;
    FlagEntries(runnable, true);
    SeparatorStrip();
    // The name being typed lives in the parameter bytes after the current flag's terminator.
    std::size_t length = runnable.flag().size();
    // The length is taken after FlagEntries, which may just have changed the flag. For the flag
    // "open" it is 4, so the typed name starts at byte 5 and has kFlagSize - 5 bytes; offset plus
    // room always comes to kFlagSize.
    std::size_t offset = length + 1;
    std::size_t room = RunnableField::kFlagSize - 1 - length;
    bool add = false;
    // One character and its terminator need two bytes. The test also keeps room - 1 from wrapping
    // when the current flag fills the field.
    if (room > 1) {
        auto* typed = reinterpret_cast<char*>(runnable.parameters.data() + offset);
        typed[room - 1] = '\0';
        add = ImGui::InputText("###add.flag.check", typed, room,
                               ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine();
        // The button is called before add is tested, so it is still drawn in the frame in which
        // Enter was pressed.
        add = ImGui::Button(kIconAdd) || add;
        if (add && typed[0] != '\0') {
            runnable.flagSet->add(typed);
            // Empties the field for the next name; the current flag before it is left alone.
            std::memset(typed, 0, room);
        }
    }
    ImGuiEx::EndPopupFramed();
}

} // namespace

void RenderComponentProperties(Component& component) {
    if (FSM* fsm = component.asFSM()) {
        RenderFSMProperties(*fsm);
    } else if (State* state = component.asState()) {
        RenderStateProperties(*state);
    } else if (Transition* transition = component.asTransition()) {
        RenderTransitionProperties(*transition);
    }
}

void RenderFSMProperties(FSM& fsm) {
    ImGui::PushID(fsm.id);
    // A selection replaces the machine's own fields instead of adding to them, and just its first
    // component is shown. The early return needs its own PopID to keep ImGui's id stack balanced.
    if (fsm.project && !fsm.project->selection.empty()) {
        RenderComponentProperties(**fsm.project->selection.begin());
        ImGui::PopID();
        return;
    }
    ImGui::LabelText(MenuLabel("UUID", "UUID"), "%s", EncodeBase64(fsm.uuid).c_str());
    // InputText writes straight into fsm.name, so the old name must be saved first to find its
    // index entry.
    std::string before = fsm.name;
    if (ImGuiEx::InputText(MenuLabel("FSM Name", "input.name"), &fsm.name) && fsm.project &&
        before != fsm.name) {
        // Keep the name index in step, or menus list the old name and removal misses the entry.
        auto [first, last] = fsm.project->fsmsByName.equal_range(before);
        // Several machines may share a name, so the entry is picked by uuid. Renaming one of two
        // "Door" machines to "Gate" moves its entry and leaves the other.
        for (auto it = first; it != last; ++it) {
            if (it->second == fsm.uuid) {
                fsm.project->fsmsByName.erase(it);
                fsm.project->fsmsByName.emplace(fsm.name, fsm.uuid);
                // The erase invalidated the iterator, so the loop must not go on.
                break;
            }
        }
    }
    // The last machine of a project cannot be removed here, nor can one without a project. The
    // count covers every entry of the map, the preset included if it is there.
    bool single = !fsm.project || fsm.project->fsmsByUuid.size() == 1;
    ImGui::BeginDisabled(single);
    if (RemoveButton(Format("%s %s###button.remove", kIconDelete, Localize("Remove FSM")), true))
        fsm.requestRemove();
    ImGui::EndDisabled();
    ImGui::PopID();
}

void RenderStateProperties(State& state) {
    ImGui::PushID(state.id);
    ImGui::LabelText(MenuLabel("ID", "ID"), "%d", state.id);
    ImGuiEx::InputText(MenuLabel("State Name", "input.name"), &state.name);
    // A state without a parent, or whose parent is not a machine, gets no checkbox.
    if (FSM* machine = state.parent ? state.parent->asFSM() : nullptr) {
        bool initial = machine->initialState == &state;
        // The box can be ticked but not cleared: it is disabled for the state that is already
        // initial. The mark moves when another state is ticked, since the machine holds a single
        // pointer, so this panel cannot leave the machine without an initial state once it has
        // one.
        ImGui::BeginDisabled(initial);
        if (ImGui::Checkbox(MenuLabel("Set as initial state", "checkbox.set.initial.state"),
                            &initial) &&
            initial) {
            machine->initialState = &state;
        }
        ImGui::EndDisabled();
    }
    RenderRunnableList(state.runnables);
    ImGui::PopID();
}

// The row reads left to right as joining operator, negation and flag. The index serves the widget
// ids and tells the first row, which has nothing before it to join and so shows no binary
// operator.
void RenderFlagCheck(Transition& transition, FlagCheck& check, int index) {
    if (!transition.flagSet) return;
    // Measured from a fixed word, so the operator combos keep their width whatever is chosen.
    float operatorWidth = ImGui::CalcTextSize("NOT").x + 40.0f;
    if (index > 0) {
        ImGui::SetNextItemWidth(operatorWidth);
        if (ImGuiEx::BeginCombo(FormatIndexed("%s###flag.binary.%d", "", index),
                                FlagOpText(check.binary))) {
            // In binary, 1 is stored for AND and 2 for OR.
            for (int value : {1, 2}) {
                const char* text = Localize(value == 1 ? "AND" : "OR");
                if (ImGuiEx::SelectableRow(FormatIndexed("%s###binary.%d", text, value),
                                           check.binary == value)) {
                    check.binary = value;
                }
            }
            ImGuiEx::EndPopupFramed();
        }
        ImGui::SameLine();
    }
    ImGui::SetNextItemWidth(operatorWidth);
    if (ImGuiEx::BeginCombo(FormatIndexed("%s###flag.unary.%d", "", index),
                            FlagOpText(check.unary))) {
        // In unary, -1 means the flag is taken as it is and 0 means NOT, so 0 is not the neutral
        // value here.
        for (int value : {-1, 0}) {
            const char* text = Localize(value == -1 ? "-" : "NOT");
            if (ImGuiEx::SelectableRow(FormatIndexed("%s###unary.%d", text, value),
                                       check.unary == value)) {
                check.unary = value;
            }
        }
        ImGuiEx::EndPopupFramed();
    }
    ImGui::SameLine();
    // Leaves operatorWidth free at the right for the label and, on later rows, the remove button
    // that RenderTransitionProperties adds. With 400 available and an operator width of 65 the
    // combo gets 335.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - operatorWidth);
    if (ImGuiEx::BeginCombo(FormatIndexed("%s###combo.flags.%d", "Flag", index),
                            check.flag.c_str())) {
        std::vector<std::string> names = transition.flagSet->names();
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            const std::string& flagName = names[static_cast<std::size_t>(i)];
            if (ImGuiEx::SelectableRow(FormatIndexed("%s##%d", flagName.c_str(), i),
                                       flagName == check.flag)) {
                check.flag = flagName;
            }
        }
        ImGuiEx::EndPopupFramed();
    }
}

void RenderTransitionProperties(Transition& transition) {
    ImGui::PushID(transition.id);
    ImGui::LabelText(MenuLabel("ID", "ID"), "%d", transition.id);
    const FSMVocabulary& vocabulary = FSMVocabulary::Get();
    if (ImGuiEx::BeginCombo(MenuLabel("Event Trigger", "combo.trigger"),
                            Localize(transition.name))) {
        for (const std::string& event : vocabulary.events) {
            // Names are translated for display, but the raw event is compared and passed on. The
            // "Check Flags" test below relies on the untranslated name.
            if (ImGuiEx::SelectableRow(Localize(event), event == transition.name))
                transition.setTrigger(event);
        }
        ImGuiEx::EndPopupFramed();
    }
    ImGui::NewLine();
    if (transition.isAuto &&
        ImGuiEx::SectionHeader(MenuLabel("Time-based Trigger Setting", "header.transitions"), true,
                               0.0f)) {
        ImGuiEx::BeginGroupPanel(kGroupPadding);
        // Drawing the open section is enough to give a transition without a setting this default,
        // even if nothing is clicked.
        if (!transition.autoSetting) transition.autoSetting = AutoSetting{true, 0.0f};
        // Both radio buttons share this number: 0 is smart, 1 is manual.
        int mode = transition.autoSetting->useSmartDuration ? 0 : 1;
        bool changed = ImGui::RadioButton("Smart Duration", &mode, 0);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip(
                    "%s Duration will be set based on previous state's duration, such as animation "
                    "length or fade time.",
                    kIconInfo);
        }
        ImGui::SameLine();
        // The call stands before "|| changed" so that this button is drawn even when the first one
        // was just clicked.
        changed = ImGui::RadioButton("Manual Duration", &mode, 1) || changed;
        if (changed) transition.autoSetting->useSmartDuration = mode == 0;
        if (!transition.autoSetting->useSmartDuration) {
            ImGui::DragFloat(MenuLabel("seconds", "input.duration"),
                             &transition.autoSetting->duration, 0.01f, kMinWaitSeconds,
                             kMaxWaitSeconds, "%.2f", ImGuiSliderFlags_AlwaysClamp);
            // Runs on each frame in manual mode, not just after an edit. Switching from the
            // default setting with its duration of 0 therefore stores 0.001 at once.
            transition.autoSetting->duration =
                    std::clamp(transition.autoSetting->duration, kMinWaitSeconds, kMaxWaitSeconds);
        }
        ImGuiEx::EndGroupPanel(kGroupFill, 4.0f);
    }
    if (transition.name == "Check Flags" &&
        ImGuiEx::SectionHeader(MenuLabel("Flag-based Trigger Setting", "header.transitions"), true,
                               0.0f)) {
        ImGuiEx::BeginGroupPanel(kGroupPadding);
        // The removal waits until the loop is over, so the indices and the reference passed to
        // RenderFlagCheck stay valid while rows are drawn.
        int erase = -1;
        for (int i = 0; i < static_cast<int>(transition.flagChecks.size()); ++i) {
            RenderFlagCheck(transition, transition.flagChecks[static_cast<std::size_t>(i)], i);
            if (i > 0) {
                ImGui::SameLine();
                if (RemoveButton(FormatIndexed("%s###remove.flag.%d", kIconDelete, i), false))
                    erase = i;
            }
        }
        // The first row has no remove button, so index 0 cannot occur and -1 means that nothing
        // was pressed.
        if (erase > 0) transition.flagChecks.erase(transition.flagChecks.begin() + erase);
        if (FullWidthButton(FormatIconLabel("%s %s###button.add.flag.check.%d", kIconAdd,
                                            Localize("Add Flag Check"), transition.id))) {
            transition.flagChecks.push_back(FlagCheck{});
        }
        ImGuiEx::EndGroupPanel(kGroupFill, 4.0f);
    }
    ImGui::NewLine();
    ImGui::PopID();
}

// Rows are drawn first and the list is changed at the very end, because erasing or appending
// earlier could invalidate the runnable reference in use.
void RenderRunnableList(RunnableList& list) {
    if (!ImGuiEx::SectionHeader(MenuLabel("Runnables", "header.runnables"), true, 0.0f)) return;
    ImGuiEx::BeginGroupPanel(kGroupPadding);
    const FSMVocabulary& vocabulary = FSMVocabulary::Get();
    int erase = -1;
    for (int i = 0; i < static_cast<int>(list.items.size()); ++i) {
        Runnable& runnable = list.items[static_cast<std::size_t>(i)];
        int status = 0;
        const char* label = RunnableLabel(runnable, vocabulary, status);
        // A non-zero status from RunnableLabel turns the header text red. The colour is popped
        // before the body, so the editor's own text keeps its normal colour.
        if (status != 0) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.0f, 0.0f, 1.0f));
        bool open =
                ImGuiEx::SectionHeader(FormatIndexed("%s###runnable.%d", label, i), false, 0.0f);
        if (status != 0) ImGui::PopStyleColor();
        // Skipped before BeginGroupPanel, so a closed row leaves no panel to end.
        if (!open) continue;
        ImGuiEx::BeginGroupPanel(kGroupPadding);
        RenderRunnableEditor(runnable, i);
        if (RemoveButton(FormatIconLabel("%s %s###button.remove.%d", kIconDelete,
                                         Localize("Remove Runnable"), i),
                         true)) {
            erase = i;
        }
        ImGuiEx::EndGroupPanel(kRunnableFill, 4.0f);
    }
    bool add = FullWidthButton(Format("%s %s###button.add", kIconAdd, Localize("Add Runnable")));
    ImGuiEx::EndGroupPanel(kGroupFill, 4.0f);
    // Done after both panels are ended. If both buttons ever fired in one frame, the removal would
    // still use the index recorded before the new entry exists.
    if (erase >= 0) list.items.erase(list.items.begin() + erase);
    if (add) list.append();
}

void RenderRunnableEditor(Runnable& runnable, int index) {
    using namespace RunnableField;
    const FSMVocabulary& vocabulary = FSMVocabulary::Get();
    // Several runnables can be open at once with equal labels such as "Active"; the index keeps
    // their ids apart.
    ImGui::PushID(index);
    const char* methodName = MethodName(runnable.method);
    // A method missing from the vocabulary is shown as "(unknown)" and stays stored until another
    // one is picked.
    bool known = IndexOfString(vocabulary.methods, methodName) >= 0;
    if (ImGuiEx::BeginCombo(MenuLabel("Method", "combo.method"),
                            known ? methodName : Localize("(unknown)"))) {
        for (int i = 0; i < static_cast<int>(vocabulary.methods.size()); ++i) {
            const std::string& entry = vocabulary.methods[static_cast<std::size_t>(i)];
            // The tick compares the row's position with the method number, so it depends on
            // vocabulary.methods listing the methods in number order. The choice itself is
            // resolved by name.
            if (ImGuiEx::SelectableRow(FormatIndexed("%s##%d", entry.c_str(), i),
                                       runnable.method == i)) {
                int chosen = MethodFromName(entry);
                // Picking the current method again leaves the runnable untouched.
                if (chosen != runnable.method) runnable.setMethod(chosen);
            }
        }
        ImGuiEx::EndPopupFramed();
    }
    // The method is read after the combo, so a new choice shows its own fields in the same frame.
    // The cases are views on one parameter block, each reading and writing at its own offsets.
    switch (runnable.method) {
    case kMethodSetActive: {
        bool active = runnable.boolAt(kActive);
        if (ImGui::Checkbox("Active", &active)) runnable.setBoolAt(kActive, active);
        break;
    }
    case kMethodPlayAnimation: {
        // A copy, because picking a row overwrites these bytes while the remaining rows are still
        // compared with the old name.
        std::string animation(runnable.animation());
        if (ImGuiEx::BeginCombo(
                    FormatIndexed("%s###animation.name.%d", Localize("Animation"), index),
                    animation.c_str())) {
            for (int i = 0; i < static_cast<int>(vocabulary.animations.size()); ++i) {
                const std::string& preset = vocabulary.animations[static_cast<std::size_t>(i)];
                if (ImGuiEx::SelectableRow(FormatIndexed("%s##%d", preset.c_str(), i),
                                           preset == animation)) {
                    runnable.setTextAt(kAnimation, kAnimationSize, preset);
                    // Preset and typed names share the same bytes; kCustomName tells them apart.
                    // It is cleared here and set when the text field below is edited.
                    runnable.setBoolAt(kCustomName, false);
                }
            }
            if (ParameterText("##input.animation", runnable, kAnimation, kAnimationSize)) {
                runnable.setBoolAt(kCustomName, true);
            }
            ImGuiEx::EndPopupFramed();
        }
        bool loop = runnable.boolAt(kLoop);
        if (ImGui::Checkbox("Loop", &loop)) runnable.setBoolAt(kLoop, loop);
        break;
    }
    case kMethodFade: {
        // One number drives both buttons, 1 for in and 0 for out, and each button writes its own
        // direction when clicked.
        int fadeIn = runnable.boolAt(kFadeIn) ? 1 : 0;
        if (ImGui::RadioButton("Fade In", &fadeIn, 1)) runnable.setBoolAt(kFadeIn, true);
        ImGui::SameLine();
        if (ImGui::RadioButton("Fade Out", &fadeIn, 0)) runnable.setBoolAt(kFadeIn, false);
        // The effective duration is shown, and a value is stored only after an edit, so viewing
        // the panel does not change the runnable.
        float duration = runnable.effectiveFadeDuration();
        if (ImGui::DragFloat(FormatIndexed("%s###fade.duration.%d", Localize("Duration"), index),
                             &duration, 0.01f, 0.001f, kMaxFadeSeconds, "%.3f",
                             ImGuiSliderFlags_AlwaysClamp)) {
            // A value of 7 would be stored as 5 and a value of 0 as 0.001.
            runnable.setFloatAt(kFadeDuration, std::clamp(duration, 0.001f, kMaxFadeSeconds));
        }
        break;
    }
    case kMethodSetOpacity: {
        float opacity = runnable.floatAt(kOpacity);
        if (ImGui::DragFloat(FormatIndexed("%s###opacity.%d", Localize("Opacity"), index), &opacity,
                             0.01f, 0.0f, 1.0f, "%.3f", ImGuiSliderFlags_AlwaysClamp)) {
            runnable.setFloatAt(kOpacity, std::clamp(opacity, 0.0f, 1.0f));
        }
        break;
    }
    case kMethodSetAutoRotate: {
        bool enabled = runnable.boolAt(kAutoRotate);
        if (ImGui::Checkbox("Enable Auto-Rotate", &enabled))
            runnable.setBoolAt(kAutoRotate, enabled);
        break;
    }
    case kMethodSetFlag: SetFlagEditor(runnable); break;
    case kMethodUnsetFlag:
        // Without a flag set there is nothing to choose from, so no combo is drawn. Unlike Set
        // Flag, this one offers neither deleting nor adding.
        if (runnable.flagSet) {
            std::string current(runnable.flag());
            if (ImGuiEx::BeginCombo(MenuLabel("Flag", "combo.flags"),
                                    current.empty() ? Localize("-") : current.c_str(),
                                    ImGuiComboFlags_HeightLarge)) {
                FlagEntries(runnable, false);
                ImGuiEx::EndPopupFramed();
            }
        }
        break;
    case kMethodNavigateTo: {
        ParameterText(MenuLabel("Stage Name", "input.navigate.stage"), runnable, kStage,
                      kStageSize);
        // InputFloat3 needs three floats in a row, so the coordinates are gathered into an array
        // and written back together after an edit.
        float position[3] = {runnable.floatAt(kX), runnable.floatAt(kY), runnable.floatAt(kZ)};
        if (ImGui::InputFloat3("Position", position, "%.3f")) {
            runnable.setFloatAt(kX, position[0]);
            runnable.setFloatAt(kY, position[1]);
            runnable.setFloatAt(kZ, position[2]);
        }
        break;
    }
    // Other methods show just the method combo.
    default: break;
    }
    ImGui::PopID();
}

} // namespace Tarn::VisualFSM
