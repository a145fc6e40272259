/*
 * Builds the toast that reports an export's outcome, choosing its wording by whether no, one or
 * several files were written.
 */
#include "Tarn/Studio/IntegrationUI/Dialogs/ExportNotice.h"

#include <fmt/format.h>

#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/Widgets/Notifications.h"

namespace Tarn::Studio::IntegrationUI {

std::string Utf8Text(const std::filesystem::path& path) {
    // u8string() yields char8_t text, which does not convert to std::string, so the bytes are
    // copied over unchanged.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void NotifyExportEnd(const std::vector<std::filesystem::path>& written,
                     const std::string& whyNone) {
    if (written.empty()) {
        PushNotification(kNotifyWarning, Localize("Nothing Exported"), whyNone);
        return;
    }
    if (written.size() == 1) {
        PushNotification(kNotifySuccess, Localize("Exported"), Utf8Text(written.front()));
        return;
    }
    std::string names;
    for (const std::filesystem::path& path : written) {
        names += names.empty() ? "" : ", ";
        names += Utf8Text(path.filename());
    }
    // The folder is taken from the first path alone, so the files are expected to share one:
    // out/a.json and out/b.json give "2 files in out: a.json, b.json".
    PushNotification(kNotifySuccess, Localize("Exported"),
                     fmt::format("{} files in {}: {}", written.size(),
                                 Utf8Text(written.front().parent_path()), names));
}

} // namespace Tarn::Studio::IntegrationUI
