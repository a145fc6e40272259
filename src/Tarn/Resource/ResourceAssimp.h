#pragma once

#include "Tarn/Resource/ModelResource.h"

#include <memory>

namespace Tarn {

class AssimpConverter;
struct AssimpLoadRequest;
struct LoaderAssimpShared;

/**
 * A model loaded through Assimp: owns its converter until it is released and then the model
 * asset. The converter goes at the first getProgress, update or createInstances call; a loaded
 * resource answers progress 1.0 from then on. Instances are ResourceAssimpInstance resources.
 */
class ResourceAssimp : public ModelResource {
public:
    /// Flag word bits besides the named options.
    static constexpr std::uint32_t LOADING = 0x1; // never set by this class
    static constexpr std::uint32_t CONVERTER_PRESENT = 0x2;
    static constexpr std::uint32_t CONVERTER_RELEASED = 0x20;

    /// Makes the converter (and with it the empty asset it builds).
    explicit ResourceAssimp(LoaderAssimpShared* shared);
    /// Destroys the converter if still present, then the model asset.
    ~ResourceAssimp() override;

    /// Runs the conversion; on success the asset moves into the resource.
    bool convert(const AssimpLoadRequest& request);

    float getProgress() const override;
    float update() override;

    AssimpConverter* getConverter() const noexcept { return mConverter.get(); }
    LoaderAssimpShared* getShared() const noexcept { return mShared; }

protected:
    Resource* makeInstance(std::size_t index) override;

private:
    /// Destroys the converter once; true when it was released now.
    bool releaseConverter();

    LoaderAssimpShared* mShared;                 // the loader's, not owned
    std::unique_ptr<AssimpConverter> mConverter; // owned until released
};

} // namespace Tarn
