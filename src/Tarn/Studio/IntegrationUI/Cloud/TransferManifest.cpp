/*
 * Builds the one-line notice that tells the author how many files an upload sends and which ones
 * it leaves out.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/TransferManifest.h"

#include "Tarn/Studio/Command/Localize.h"

namespace Tarn::Studio::IntegrationUI {

std::string TransferManifest::describeLeftBehind(std::size_t named) const {
    if (leftBehind.empty()) return {};
    std::string text = std::to_string(leftBehind.size()) + " " +
                       Localize("file(s) of the project stay behind and will not reach the "
                                "server") +
                       " (" + std::to_string(files.size()) + " " + Localize("are sent") + "): ";
    for (std::size_t i = 0; i < leftBehind.size() && i < named; ++i) {
        if (i > 0) text += "; ";
        text += leftBehind[i].name + " (" + leftBehind[i].reason + ")";
    }
    // With 8 files left behind and named at 6, six are listed and this adds "and 2 more"; with 6
    // or fewer the list is already complete.
    if (leftBehind.size() > named) {
        text += " " + std::string(Localize("and")) + " " +
                std::to_string(leftBehind.size() - named) + " " + Localize("more");
    }
    return text;
}

} // namespace Tarn::Studio::IntegrationUI
