#pragma once

#include "Tarn/Studio/IntegrationUI/EditableFramework/EditableBase.h"

namespace Tarn::Studio::IntegrationUI {

class Asset;

/// The inspector of an asset: identity, kind, the file row (Modify, Refresh, the path
/// relative to the project folder) and the checksum.
class EditableAsset : public EditableBase {
public:
    void render(TypeBase* object, bool flag) override;

    Asset* target = nullptr; ///< the object drawn last, not owned
};

} // namespace Tarn::Studio::IntegrationUI
