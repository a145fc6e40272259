#pragma once

#include <string>

namespace filament {
class MaterialInstance;
class Texture;
} // namespace filament

namespace Tarn {
class Context;
class Resource;
} // namespace Tarn

namespace Tarn::Carto {

/// A picture of an info panel (an image, the header or the frame): the resource drawn, where it
/// came from, whether the slot releases it, and a "carto::nine_slice" material instance.
class InfoPanelImage {
public:
    explicit InfoPanelImage(Context& context);
    /// Releases an owned picture and destroys the material instance.
    ~InfoPanelImage();
    InfoPanelImage(const InfoPanelImage&) = delete;
    InfoPanelImage& operator=(const InfoPanelImage&) = delete;

    /// Releases the picture when owned and forgets it.
    void dropPicture();
    /// The picture's texture, or null when there is none.
    filament::Texture* texture() const;

    Context* context;
    filament::MaterialInstance* materialInstance = nullptr; // owned
    std::string path;
    Resource* picture = nullptr;
    bool owned = false;
};

} // namespace Tarn::Carto
