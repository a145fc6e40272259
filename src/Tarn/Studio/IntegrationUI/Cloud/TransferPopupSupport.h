#pragma once

#include "Tarn/Http/AsyncResponse.h"
#include "Tarn/Http/Cookies.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferManifest.h"

#include <cstddef>
#include <optional>
#include <string>

namespace Tarn::Studio::IntegrationUI {

struct CloudServices;

/// Starts "/api/v1/app/project/list" with a session's cookies, page after page; the reply is the
/// whole list. A request that never answers ends after 15 s, so that a transfer dialog waiting
/// for it fails instead of staying open.
Http::AsyncResponse RequestProjectList(const CloudServices& services, const Http::Cookies& cookies);

/// The open project as the services give it; none while no project is open.
std::optional<TransferProject> OpenTransferProject(const CloudServices& services);

/// The title of a running transfer: the localized text, with " (finished/length)" once the queue
/// is known. Written into buffer, whose text it returns.
const char* TransferTitle(std::string& buffer, const char* text, std::size_t finished,
                          std::size_t length);

/**
 * The two buttons of a transfer dialog, 180 pixels wide side by side: "Cancel" (sets result to
 * Cancelled), which stays usable while a transfer runs so that it can be stopped, and the
 * dialog's own action with its icon, disabled while running. Returns whether the action was
 * pressed.
 */
bool TransferButtons(const char* actionIcon, const char* actionText, bool running, int& result);

/// The busy spinner over the dialog while a transfer runs.
void TransferSpinner();

} // namespace Tarn::Studio::IntegrationUI
