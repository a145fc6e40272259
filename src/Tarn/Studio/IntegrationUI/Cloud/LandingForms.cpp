/*
 * Draws two forms that take over the display: signing in and a required update. Each Render
 * function draws one frame, notes clicks and Enter in local flags, and acts on them only after
 * EndLandingFormWindow(), when the form's ImGui stacks are balanced again. What must last between
 * frames sits in the caller's state object, whose item rectangles are refreshed as the window is
 * drawn. The overloads without parameters supply the process-wide objects and a state of their
 * own.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/LandingForms.h"

#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ContentServerEndpoint.h"
#include "Tarn/Studio/IntegrationUI/Cloud/LandingFormWindow.h"
#include "Tarn/Studio/IntegrationUI/Cloud/VersionChecker.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"

#include <imgui.h>
#include <openssl/crypto.h>

#include <cfloat>
#include <string>

namespace Tarn::Studio::IntegrationUI {

namespace {

FormRect LastItemRect() {
    ImVec2 min = ImGui::GetItemRectMin();
    ImVec2 max = ImGui::GetItemRectMax();
    return {min.x, min.y, max.x, max.y};
}

bool EnterDown() {
    int key = ImGui::GetKeyIndex(ImGuiKey_Enter);
    // The index is negative when the platform backend has mapped no key to Enter.
    return key >= 0 && ImGui::IsKeyDown(key);
}

std::string ButtonLabel(const char* key, const char* id) {
    // ImGui derives the item's identity from "###" onwards, so it stays the same when the
    // translated label changes.
    return std::string(Localize(key)) + "###" + id;
}

/// Fills the whole display on a draw list, clipped to the display.
void FillDisplay(ImDrawList* list, ImU32 color) {
    ImVec2 size = ImGui::GetIO().DisplaySize;
    list->PushClipRect(ImVec2(0, 0), size);
    list->AddRectFilled(ImVec2(0, 0), size, color);
    list->PopClipRect();
}

void WipePassword(std::string& password) {
    // clear() only resets the length and can leave the characters in the buffer, so they are
    // overwritten first, with a call the compiler does not drop.
    OPENSSL_cleanse(password.data(), password.size());
    password.clear();
}

} // namespace

SignInFormState& RenderSignInForm(AccountSession& session, SignInFormState& state,
                                  const CloudServices& services) {
    services.setScreenLayoutMode(-1);
    FillDisplay(ImGui::GetForegroundDrawList(), 0x000000FF);

    bool submit = false;
    if (BeginLandingFormWindow("##window.landing.form", 400.0f)) {
        PushLandingFont(3);
        ImGui::TextUnformatted(("Tessary " + kCurrentVersion.text()).c_str());
        PopLandingFont(3);
        LandingGap();
        PushLandingFont(2);
        ImGui::TextUnformatted(Localize("E-mail"));
        // Size and colour are pushed in both cases so that the pops below match; a size of 0 hides
        // the border until a sign-in fails. Packed colours run alpha, blue, green, red, so
        // 0x400000FF is full red at alpha 64 of 255.
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, state.failed ? 1.0f : 0.0f);
        ImGui::PushStyleColor(ImGuiCol_Border, state.failed ? 0x400000FFu : 0x80FFFFFFu);
        ImGuiEx::InputText("##input.email", &state.email);
        state.emailField = LastItemRect();
        // A field is also deactivated after an edit when the focus moves on by Tab or mouse; the
        // Enter test tells a submission from that.
        submit = submit || (ImGui::IsItemDeactivatedAfterEdit() && EnterDown());
        ImGui::TextUnformatted(Localize("Password"));
        ImGuiEx::InputText("##input.password", &state.password, ImGuiInputTextFlags_Password);
        state.passwordField = LastItemRect();
        submit = submit || (ImGui::IsItemDeactivatedAfterEdit() && EnterDown());
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
        LandingGap();
        if (ImGui::Button(ButtonLabel("Sign in", "button.sign.in").c_str(),
                          ImVec2(-FLT_MIN, 0.0f)) &&
            !state.email.empty() && !state.password.empty()) {
            submit = true;
        }
        state.signInButton = LastItemRect();
        PopLandingFont(2);
    }
    EndLandingFormWindow();

    if (submit) {
        // Set anew by each attempt, so a success also takes the red border away.
        state.failed = !session.SignIn(state.email, state.password);
        if (!state.failed) WipePassword(state.password);
    }
    return state;
}

SignInFormState& RenderSignInForm() {
    // Allocated once and not deleted, so no destructor runs for it at exit.
    static SignInFormState* state = new SignInFormState();
    return RenderSignInForm(AccountSession::Get(), *state, GetCloudServices());
}

UpdateRequiredFormState& RenderUpdateRequiredForm(VersionChecker& checker,
                                                  UpdateRequiredFormState& state,
                                                  const CloudServices& services) {
    services.setScreenLayoutMode(-1);
    FillDisplay(ImGui::GetBackgroundDrawList(), 0xFF202020);

    // Latest stays 1.0.0-0 until the server has answered once.
    const bool unreachable = !(SoftwareVersion{1, 0, 0, 0} < checker.latest());
    bool retry = false;
    bool openDownloadPage = false;
    if (BeginLandingFormWindow("##window.update.form", 640.0f)) {
        // A latest version of 1.2.0-0 is above 1.0.0-0 and takes the second branch. Both branches
        // must leave font 2 pushed and end with their button, because the rectangle and the font
        // pop after them are shared.
        if (unreachable) {
            PushLandingFont(3);
            ImGui::TextUnformatted(Localize("Cannot connect to server."));
            PopLandingFont(3);
            LandingGap();
            PushLandingFont(2);
            ImGui::TextUnformatted(Localize("Please check your network connection and retry."));
            LandingGap();
            retry = ImGui::Button(ButtonLabel("Retry", "button.retry").c_str(),
                                  ImVec2(-FLT_MIN, 0.0f));
        } else {
            PushLandingFont(3);
            ImGui::TextUnformatted(Localize("Tessary Update Required."));
            PopLandingFont(3);
            LandingGap();
            PushLandingFont(2);
            ImGui::TextUnformatted((checker.current().text() + " (current) < " +
                                    checker.minimum().text() + " (minimum)")
                                           .c_str());
            LandingGap();
            ImGui::TextUnformatted((checker.latest().text() + " is available.").c_str());
            LandingGap();
            openDownloadPage = ImGui::Button(
                    ButtonLabel("Open Download Page", "button.open.download.page").c_str(),
                    ImVec2(-FLT_MIN, 0.0f));
        }
        state.button = LastItemRect();
        PopLandingFont(2);
    }
    EndLandingFormWindow();

    if (retry) {
        // The result of IsValid() is dropped here; the form reads checker.latest() again on the
        // next frame and picks its branch from that.
        checker.clearChecked();
        checker.IsValid();
    }
    if (openDownloadPage) {
        services.openInBrowser(ContentServerEndpoint(services, "/api/v1/download"));
        services.requestQuit();
    }
    return state;
}

UpdateRequiredFormState& RenderUpdateRequiredForm() {
    static UpdateRequiredFormState* state = new UpdateRequiredFormState();
    return RenderUpdateRequiredForm(VersionChecker::Get(), *state, GetCloudServices());
}

} // namespace Tarn::Studio::IntegrationUI
