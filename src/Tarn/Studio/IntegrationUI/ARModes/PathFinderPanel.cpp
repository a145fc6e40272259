/*
 * Draws the route search settings and passes edits straight to the route preview, which holds the
 * endpoints, both clients and the search state. The panel keeps no state of its own: each frame it
 * reads the preview, shows the widgets and writes back what changed. The button and the Return key
 * start a search, and the state of the remote client decides whether a consent prompt or a waiting
 * line follows. The overload without a key table fetches the keys from the engine and calls the
 * other.
 */
#include "Tarn/Studio/IntegrationUI/ARModes/PathFinderPanel.h"

#include <cfloat>
#include <cmath>
#include <string>

#include <imgui.h>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/InputManager.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Route/RouteLocalClient.h"
#include "Tarn/Route/RouteRemoteClient.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/Document/ReferenceInfo.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/PropertyUI/PropertyWidgets.h"
#include "Tarn/Studio/Widgets/ShellWidgets.h"
#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr int kSpace = 44;
constexpr int kReturn = 40;

bool NameCombo(const char* label, std::int32_t* value, const char* const* names, int count) {
    // A value outside the list shows an empty preview instead of reading past the names; with two
    // names, 2 or -1 gives "".
    const char* preview = *value >= 0 && *value < count ? Localize(names[*value]) : "";
    bool picked = false;
    if (ImGui::BeginCombo(label, preview)) {
        for (int i = 0; i < count; ++i) {
            if (ImGui::Selectable(Localize(names[i]), i == *value)) {
                *value = i;
                // Picking the entry that is already current also counts as a pick, so true does
                // not prove that the value changed.
                picked = true;
            }
        }
        ImGui::EndCombo();
    }
    return picked;
}

/// Whether the first entry of the key in the table went down in this frame.
bool WentDown(const InputSnapshot* keys, int code) {
    if (keys == nullptr) return false;
    for (const InputSnapshot::Key& key : keys->keys) {
        // Only the low four bits are compared with the key-down state, so higher bits do not
        // affect the result.
        if (key.code == code) return (key.state & 0x0F) == InputSnapshot::KEY_DOWN;
    }
    return false;
}

// The null test comes first, so the liveness lookup is made only for a set pointer.
bool IsLiveStage(const Stage* stage) { return stage != nullptr && ReferenceInfo::IsAlive(stage); }

void RenderRemoteConsent(RoutePreview& routing) {
    ImGui::TextWrapped("%s", Localize("Route requests will be sent to this address:"));
    ImGuiEx::TextBox(routing.remoteClient->url.c_str());
    if (ImGui::Button(Localize("Allow"))) {
        // The answer is given for the pending host, while the text above shows the client's whole
        // URL.
        routing.allowHost(routing.pendingHost());
    }
    ImGui::SameLine();
    if (ImGui::Button(Localize("Cancel"))) routing.refuseHost();
}

} // namespace

bool ClientTypeCombo(const char* label, std::int32_t* value) {
    static constexpr const char* kNames[] = {"Local", "Remote"};
    return NameCombo(label, value, kNames, 2);
}

bool ConnectionTypeCombo(const char* label, std::int32_t* value) {
    static constexpr const char* kNames[] = {"Any", "Escalator Only", "Elevator Only",
                                             "Stair Only"};
    return NameCombo(label, value, kNames, 4);
}

void RenderRouteEndpointRow(const char*, RouteEndpoint& endpoint, RoutePreview& routing,
                            std::int32_t rowTarget) {
    // Both endpoint rows use the same labels, so the endpoint's address serves as the ID that
    // keeps their widgets apart in ImGui.
    ImGui::PushID(&endpoint);
    ImGuiEx::BeginGroupPanel(ImVec2(16.0f, 8.0f));
    Stage* picked = nullptr;
    // A stage that is no longer alive is shown as none. The endpoint keeps its old pointer until
    // the user picks, which is why the panel checks liveness again before it enables the button.
    if (StageCombo(Localize("Stage"), IsLiveStage(endpoint.stage) ? endpoint.stage : nullptr,
                   &picked, nullptr, "-")) {
        endpoint.stage = picked;
    }
    double position[3] = {endpoint.position.x, endpoint.position.y, endpoint.position.z};
    if (InputDouble3(Localize("Position"), position)) {
        endpoint.position = {position[0], position[1], position[2]};
    }
    ImGuiEx::EndGroupPanel();
    // The group panel has just ended and is the last item, so its height can be read here; the
    // pick button is made as tall as the panel beside it.
    const ImVec2 size(ImGui::GetFrameHeight(), ImGui::GetItemRectSize().y);
    ImGui::SameLine();
    const bool current = routing.pickTarget == rowTarget;
    // The row being picked is filled, blue for target 0 and red for the other; a row not being
    // picked gets a transparent button.
    const ImVec4 fill = !current         ? ImVec4(0.0f, 0.0f, 0.0f, 0.0f)
                        : rowTarget == 0 ? ImVec4(0.25f, 0.25f, 1.0f, 1.0f)
                                         : ImVec4(1.0f, 0.25f, 0.25f, 1.0f);
    for (ImGuiCol slot : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) {
        ImGui::PushStyleColor(slot, fill);
    }
    ImGui::PushStyleColor(ImGuiCol_Text, current ? 0xFFFFFFFFu : 0x7FFFFFFFu);
    if (ImGui::Button(kIconPickedPoint, size)) routing.pickTarget = rowTarget;
    // Four colours are popped: the three button slots from the loop and the text colour. The fill
    // was chosen before the click, so a new pick target shows from the next frame.
    ImGui::PopStyleColor(4);
    ImGui::PopID();
}

void RenderPathFinderPanel(RoutePreview& routing, const InputSnapshot* keys) {
    // A collapsed header returns here, so the Space and Return shortcuts below work only while the
    // panel is open.
    if (!CollapsingHeaderLocalized("Path Finder", true)) return;
    ClientTypeCombo(Localize("Client Type"), &routing.clientType);
    if (CollapsingHeaderLocalized("Properties", true)) {
        std::int32_t connection = routing.localClient->connectionType;
        // The local client is asked first, and the remote client takes the new type only if that
        // call returns true.
        if (ConnectionTypeCombo(Localize("Connection Type"), &connection) &&
            routing.localClient->setConnectionType(connection)) {
            routing.remoteClient->setConnectionType(connection);
        }
        // Client type 1 is "Remote", the second name in the client type list, so the URL and
        // tolerance appear for that client alone.
        if (routing.clientType == 1) {
            std::string url = routing.remoteClient->url;
            if (ImGuiEx::InputText(Localize("URL"), &url)) routing.remoteClient->url = url;
            double tolerance = routing.remoteClient->tolerance;
            ImGuiEx::DragDouble(Localize("Simplification Tolerance"), &tolerance, 0.1f, 0.0f, 0.0f,
                                "%.3f");
            if (!(tolerance == routing.remoteClient->tolerance)) {
                routing.remoteClient->tolerance = tolerance;
            }
        }
    }
    RenderRouteEndpointRow("From", routing.from, routing, 0);
    RenderRouteEndpointRow("To", routing.to, routing, 1);

    // The result is kept in a variable because findPath runs between the two ImGui calls;
    // BeginDisabled and EndDisabled must be paired by the same answer.
    const bool ready = IsLiveStage(routing.from.stage) && IsLiveStage(routing.to.stage);
    if (!ready) ImGui::BeginDisabled();
    char label[128];
    std::snprintf(label, sizeof label, "%s %s", kIconPathFinding, Localize("Find Path"));
    // A width of -FLT_MIN makes ImGui stretch the button to the right edge of the panel.
    if (ImGui::Button(label, ImVec2(-FLT_MIN, 0.0f))) routing.findPath();
    if (!ready) ImGui::EndDisabled();

    if (routing.remoteState() == RoutePreview::RemoteState::AwaitingConsent) {
        RenderRemoteConsent(routing);
    } else if (routing.remoteState() == RoutePreview::RemoteState::Running) {
        ImGui::TextDisabled("%s", Localize("Waiting for the route service..."));
    }

    // Space steps the pick target through 0, 1, 2 and back to 0; at 2 neither endpoint row is
    // highlighted. If both keys go down in one frame, only Space is handled.
    if (WentDown(keys, kSpace)) {
        routing.pickTarget = (routing.pickTarget + 1) % 3;
    } else if (WentDown(keys, kReturn)) {
        routing.findPath();
    }
}

void RenderPathFinderPanel(RoutePreview& routing) {
    Context* context = DocumentContext::Instance().GetEngineContext();
    const InputManager* queue = context != nullptr ? context->getInputQueue() : nullptr;
    // Without an engine or an input queue the key table is null; the panel is still drawn, but
    // without its shortcuts.
    RenderPathFinderPanel(routing, queue != nullptr ? &queue->getSnapshot() : nullptr);
}

} // namespace Tarn::Studio::IntegrationUI
