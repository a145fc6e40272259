#pragma once

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/**
 * "Import Asset(s)": which file types of a folder to import. Every extension of the asset-type
 * table starts ticked; on closing, whatever the result, the ticked ones become the chosen set and
 * the callback gets the dialog and the result.
 */
class PopupImportAssetByType : public ConfirmBoxDelegatorBase {
public:
    using Callback = std::function<void(PopupImportAssetByType&, int)>;

    explicit PopupImportAssetByType(Callback callback);

    void onRender() override;
    void onClose(int result) override;
    const char* title() override;
    const char* icon() override { return kIconImportFile; }

    /// Every extension of the asset-type table in its order, with whether it is ticked.
    std::vector<std::pair<std::string, bool>> extensions;
    std::set<std::string> chosenExtensions;

private:
    Callback mCallback;
};

} // namespace Tarn::Studio::IntegrationUI
