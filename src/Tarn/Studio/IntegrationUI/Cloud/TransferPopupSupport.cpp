#include "Tarn/Studio/IntegrationUI/Cloud/TransferPopupSupport.h"

#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ContentServerEndpoint.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Http/Session.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>

#include <chrono>
#include <cstdio>

namespace Tarn::Studio::IntegrationUI {

Http::AsyncResponse RequestProjectList(const CloudServices& services) {
    Http::Session request;
    request.setUrl(ContentServerEndpoint(services, "/api/v1/app/project/list"));
    request.setCookies(AccountSession::GetCookies());
    request.setTimeout(std::chrono::seconds(15));
    return request.getAsync();
}

const char* TransferTitle(std::string& buffer, const char* text, std::size_t finished,
                          std::size_t length) {
    buffer = Localize(text);
    if (length > 0) {
        char counts[48];
        std::snprintf(counts, sizeof counts, " (%zu/%zu)", finished, length);
        buffer += counts;
    }
    return buffer.c_str();
}

bool TransferButtons(const char* actionIcon, const char* actionText, bool running, int& result) {
    const std::string cancel =
            std::string(kIconCancel) + "  " + Localize("Cancel") + "###button.cancel";
    if (ImGui::Button(cancel.c_str(), ImVec2(180, 0))) result = ConfirmBoxDelegatorBase::Cancelled;
    ImGui::SameLine();
    const std::string action =
            std::string(actionIcon) + "  " + Localize(actionText) + "###button.submit";
    ImGui::BeginDisabled(running);
    const bool pressed = ImGui::Button(action.c_str(), ImVec2(180, 0));
    ImGui::EndDisabled();
    return pressed;
}

void TransferSpinner() {
    ImGuiEx::Spinner("###spinner", 16.0f, 2.0f, IM_COL32(60, 180, 255, 255), IM_COL32(0, 0, 0, 32));
}

} // namespace Tarn::Studio::IntegrationUI
