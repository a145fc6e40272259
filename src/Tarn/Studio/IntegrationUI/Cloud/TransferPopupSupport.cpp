#include "Tarn/Studio/IntegrationUI/Cloud/TransferPopupSupport.h"

#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ContentServerEndpoint.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ServerReply.h"

#include "Tarn/Core/IconNames.h"
#include "Tarn/Http/Session.h"
#include "Tarn/Http/ThreadPool.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/Command/Localize.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cstdio>

namespace Tarn::Studio::IntegrationUI {

namespace {

/// The most pages of the project list taken: a hundred thousand snapshots.
constexpr int kMaxListPages = 1000;

/// Every page of the project list, asked one after another and joined into one array: the reply
/// the popups read. A page the server refuses, or one that cannot be read, ends it with that
/// reply, whose status or error says why. A server that sends the list whole (it names no next
/// page) is taken as it is.
Http::Response FetchProjectList(Http::Session request) {
    nlohmann::json joined = nlohmann::json::array();
    std::size_t offset = 0;
    std::string after; // the last snapshot of the page before, where the server names it
    for (int pages = 0; pages < kMaxListPages; ++pages) {
        std::vector<Http::Pair> parameters = {{"offset", std::to_string(offset)}};
        if (!after.empty()) parameters.push_back({"after", after});
        request.setParameters(std::move(parameters));
        Http::Response page = request.get();
        const std::string next = page.header("x-next-offset");
        after = page.header("x-next-after");
        if (!page.ok() || (pages == 0 && next.empty())) return page;
        nlohmann::json items = nlohmann::json::parse(page.text, nullptr, false);
        if (!items.is_array()) return page;
        for (nlohmann::json& item : items) joined.push_back(std::move(item));
        if (next.empty()) {
            page.text = joined.dump();
            return page;
        }
        std::size_t following = 0;
        const auto [end, error] =
                std::from_chars(next.data(), next.data() + next.size(), following);
        if (error != std::errc() || end != next.data() + next.size() || following <= offset) {
            page.status = 0;
            page.error = -1;
            page.errorMessage = "the server's pages of the project list do not go on: " + next;
            return page;
        }
        offset = following;
    }
    Http::Response tooLong;
    tooLong.error = -1;
    tooLong.errorMessage =
            "the project list goes on for more than " + std::to_string(kMaxListPages) + " pages";
    return tooLong;
}

} // namespace

Http::AsyncResponse RequestProjectList(const CloudServices& services,
                                       const Http::Cookies& cookies) {
    Http::Session request;
    request.setUrl(ContentServerEndpoint(services, "/api/v1/app/project/list"));
    request.setCookies(cookies);
    request.setTimeout(std::chrono::seconds(15));
    // A page of the server's list is at most about 3 MiB whatever its texts.
    request.setMaxReplyBytes(kListPageReplyBytes);
    std::shared_ptr<Http::AsyncResponse::State> state;
    Http::AsyncResponse result = Http::AsyncResponse::Pending(state);
    if (!Http::ThreadPool::Global().post([request, state] {
            Http::AsyncResponse::Complete(*state, FetchProjectList(request));
        })) {
        Http::Response stopped;
        stopped.error = -1;
        stopped.errorMessage = "the program is ending";
        Http::AsyncResponse::Complete(*state, std::move(stopped));
    }
    return result;
}

std::optional<TransferProject> OpenTransferProject(const CloudServices& services) {
    if (!services.currentProject) return std::nullopt;
    return services.currentProject();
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
