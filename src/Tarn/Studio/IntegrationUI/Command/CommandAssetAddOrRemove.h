#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Command/CommandAddOrRemoveBase.h"

namespace Tarn::Studio::IntegrationUI {

class Asset;
class Project;

/**
 * "Asset - Add" (Remove = 0) and "Asset - Remove" (Remove = 1): puts an asset into the project's
 * asset list (at the remembered index, `kUnknownIndex` appending) and shows it, or takes it out
 * and hides it. No change flag is set and the items that show the asset are not touched. An
 * asset still out when the command is disposed is destroyed.
 */
template <int Remove> class CommandAssetAddOrRemove : public CommandAddOrRemoveBase<Remove> {
public:
    CommandAssetAddOrRemove(Project* project, Asset* asset, std::uint64_t index = kUnknownIndex);

    const char* name() const override;
    const char* icon() const override;

    std::uint64_t GetIndex() const { return mIndex; }

private:
    bool Insert() override;
    bool Take() override;

    Project* mProject; // not owned
    Asset* mAsset;     // not owned: the project owns it
    std::uint64_t mIndex;
};

extern template class CommandAssetAddOrRemove<0>;
extern template class CommandAssetAddOrRemove<1>;

} // namespace Tarn::Studio::IntegrationUI
