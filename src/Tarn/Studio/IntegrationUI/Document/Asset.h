#pragma once

#include <cstdint>
#include <filesystem>

#include "Tarn/Studio/IntegrationUI/Document/AssetType.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn {
class Context;
class Resource;
}

namespace Tarn::Studio::IntegrationUI {

/**
 * A file the project uses. The project owns its assets (also one taken out of the asset list by
 * a remove command); the asset owns the engine resource loaded from its file and gives it back
 * to the owner's engine context when it is released or destroyed.
 */
class Asset : public Identifiable {
public:
    /// State bits that make an asset unusable: hidden, missing, load failed, reload due.
    static constexpr std::uint32_t kUnusableMask = 0x80030020;

    ~Asset() override;

    TARN_DOCUMENT_TYPE(Asset)
    TARN_DOCUMENT_KIND(Asset)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "Asset"; }
    /// Not active, or any of the unusable bits set.
    bool hasIssue() const override;
    /// ReleaseResource.
    void update() override { ReleaseResource(); }
    /// Advances the liveness version, so every AssetReference sees a change at its next poll.
    void notifyDependents() override;

    /// When a reload is due (state 0x20): gives the resource back, drops it and advances the
    /// liveness version; then clears 0x20.
    void ReleaseResource();

    /**
     * Sets the file. Back-slashes (project files written on Windows) become '/'; a relative
     * path is joined to the project file's folder (left as it is when the project has no file).
     * A changed path asks for a new file test (pending 0x10). With `checkNow` the checksum is
     * recomputed (GetChecksum), else only RefreshState runs.
     */
    void SetPath(const std::filesystem::path& path, bool checkNow);
    /**
     * Recomputes the CRC-32 of the file. A new, non-zero value is stored and recorded (pending
     * 0x20) and, with a loaded resource, marks a reload as due (0x20 state). A missing file keeps
     * the last known checksum. Ends with RefreshState.
     */
    std::uint32_t GetChecksum();
    /// Applies pending path (file test: state 0x10000 when missing or unreadable) and content
    /// changes, each recorded as a content change; the liveness version advances once more.
    void RefreshState();
    /// RefreshState, then none of the unusable bits is set.
    bool IsUsable();
    /// The same test on the state bits as they are.
    bool IsUsableNow() const { return (state & kUnusableMask) == 0; }
    /// Tests the file again and recomputes its checksum.
    void Recheck();
    /// The asset's path relative to `base`, or (empty base) to the project file's folder, or
    /// the current folder without a project file; empty when no relative form exists.
    static std::filesystem::path GetRelativePath(const Asset& asset,
                                                 const std::filesystem::path& base);
    /// The path with every back-slash turned into '/'.
    static std::filesystem::path NormalizeSeparators(const std::filesystem::path& path);

    std::filesystem::path path;
    std::uint32_t checksum = 0;
    std::int32_t assetType = kAssetUnknown;
    /**
     * The loaded resource; when there is none, the file loaded through the context's resource
     * registry first (a failure is logged and sets the load-failed bit). Every call advances
     * the liveness record's version, so watchers see the attempt.
     */
    Resource* LoadResource(Context* context);
    /**
     * The same through the registry's background load (where the file's loader has one): null
     * while the load runs (IsLoading; ask again at a later frame), then the loaded resource, or
     * null with the failure logged and the load-failed bit set as LoadResource does. While a
     * background load runs, LoadResource answers null and starts nothing.
     */
    Resource* LoadResourceInBackground(Context* context);
    /// A background load runs.
    bool IsLoading() const { return mLoading != nullptr; }

    /// Told before an asset of the project gives its resource back, so that objects holding
    /// instances of it, or borrowing it, let go first.
    using ResourceReleaseListener = void (*)(Project* project, const Resource* resource);
    /// Adds a listener (main thread, before the first project; a listener added twice is
    /// called once).
    static void AddResourceReleaseListener(ResourceReleaseListener listener);

    Resource* resource = nullptr; // owned, released through the owner's engine context

private:
    /// Takes the outcome of a load: the resource, or the failure logged and recorded.
    Resource* FinishLoad(Resource* loaded);

    Resource* mLoading = nullptr; // the background load running, owned as the resource is
};

class AssetTypeFactory final : public KindTypeFactory<AssetTypeFactory, Asset> {
public:
    static constexpr const char* kName = "Asset";
};

} // namespace Tarn::Studio::IntegrationUI
