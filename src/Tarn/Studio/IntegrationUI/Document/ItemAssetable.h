#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/AssetReference.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNodable.h"

namespace Tarn {
class Context;
class Node;
class Resource;
} // namespace Tarn

namespace Tarn::Studio::IntegrationUI {

/**
 * An item that shows an asset (image, model, point cloud, street view, vector map).
 *
 * Each kind polls its reference once per update and rebuilds what it shows when the poll
 * reports a change; property edits only raise pending bits, which the next update consumes.
 */
class ItemAssetable : public ItemNodable {
public:
    /// Item-node flags the asset items add: pickable, takes input.
    static constexpr std::uint64_t kItemNodeFlags = 0x20000 | 0x80000;

    TARN_DOCUMENT_TYPE(ItemAssetable)
    TARN_DOCUMENT_KIND(ItemAssetable)

    const char* kindName() const override { return "ItemAssetable"; }

    /// Not active, or no live asset, or the asset is hidden or has an issue.
    bool hasIssue() const override;
    /// Not `hasIssue`.
    bool canFocus() const override { return !hasIssue(); }

    AssetReference assetReference;

protected:
    /// Creates the item node with the asset items' flags when there is none.
    bool CreateAssetItemNode();
    /**
     * Whether the asset can be shown: the reference is valid, the asset visible and, after
     * `Asset::RefreshState`, none of its unusable bits set.
     */
    bool IsAssetUsable();
    /**
     * The asset's resource, loaded through the owner's engine context when the asset has none
     * (the path in UTF-8, no options). The loaded resource is kept by the asset and shared by
     * every item that shows it; the asset's liveness version then advances, so those items
     * look again. A failed load sets the asset's load-failed bit and advances the version too.
     */
    Resource* LoadAssetResource();
    /// Clears the pending bits and records the change when any of them is set; whether any was.
    bool Consume(std::uint32_t bits);
    /// The owner's engine context, or null.
    Context* EngineContext() const;
    /// Hangs the node under the item node (or takes it off with `attach` false).
    void AttachUnderItemNode(Node* node, bool attach);
};

} // namespace Tarn::Studio::IntegrationUI
