#pragma once

#include "Tarn/Resource/AssimpConverter.h"
#include "Tarn/Resource/AssimpImportCheck.h"
#include "Tarn/Resource/ModelResource.h"

#include <memory>

namespace Tarn {

struct LoaderAssimpShared;

/**
 * A model loaded through Assimp: owns its converter until it is released and then the model
 * asset. The converter goes at the first getProgress, update or createInstances call; a loaded
 * resource answers progress 1.0 from then on. Instances are ResourceAssimpInstance resources.
 *
 * A background load (startImport) imports on a thread of its own and answers progress 0 until
 * the scene is there; the update step after that converts it on the calling thread (the main
 * thread: the conversion makes engine objects) and answers 1.0. A load that failed answers 1.0
 * too, without an asset (getAsset null), its reason logged.
 */
class ResourceAssimp : public ModelResource {
public:
    /// Flag word bits besides the named options.
    static constexpr std::uint32_t LOADING = 0x1; // a background import runs
    static constexpr std::uint32_t CONVERTER_PRESENT = 0x2;
    static constexpr std::uint32_t CONVERTER_RELEASED = 0x20;

    /// Makes the converter (and with it the empty asset it builds).
    explicit ResourceAssimp(LoaderAssimpShared* shared);
    /// Destroys the converter if still present, then the model asset.
    ~ResourceAssimp() override;

    /// Runs the conversion, importing in this process; on success the asset moves into the
    /// resource.
    bool convert(const AssimpLoadRequest& request);
    /// Runs the conversion of a scene imported elsewhere (the import check's child).
    bool convert(const AssimpLoadRequest& request, AssimpConverter::ImportedScene imported);
    /// Starts the import in the background (flag LOADING until it has ended); the update step
    /// that finds it ended converts the scene.
    void startImport(const AssimpLoadRequest& request);

    float getProgress() const override;
    float update() override;

    AssimpConverter* getConverter() const noexcept { return mConverter.get(); }
    LoaderAssimpShared* getShared() const noexcept { return mShared; }

protected:
    Resource* makeInstance(std::size_t index) override;

private:
    /// Destroys the converter once; true when it was released now.
    bool releaseConverter();
    /// The background import has ended: its scene converted (or the load failed).
    void finishImport();

    LoaderAssimpShared* mShared;                 // the loader's, not owned
    std::unique_ptr<AssimpConverter> mConverter; // owned until released
    AssimpLoadRequest mRequest;                  // of a background load, for its conversion
    std::unique_ptr<AssimpImportCheck::Background> mImport;
};

} // namespace Tarn
