#pragma once

#include <math/vec4.h>

#include <cstdint>
#include <string>

namespace filament {
class MaterialInstance;
} // namespace filament

namespace Tarn {
class Context;
class Font;
} // namespace Tarn

namespace Tarn::Carto {

/// One text of an info panel: its string, size, colour and alignment, drawn with a duplicate of
/// the shared font's material instance that the slot owns.
class InfoPanelText {
public:
    InfoPanelText(Context& context, const Font* font);
    ~InfoPanelText();
    InfoPanelText(const InfoPanelText&) = delete;
    InfoPanelText& operator=(const InfoPanelText&) = delete;

    /// Sets "fillColor" to the colour, premultiplied.
    void applyColor();

    Context* context;
    filament::MaterialInstance* materialInstance = nullptr; // owned
    std::string text;
    float fontSize = 0.12f;                               // metres
    filament::math::float4 color{1.0f, 1.0f, 1.0f, 1.0f}; // sRGB, alpha straight
    std::uint8_t alignH = 1;                              // 0 left, 1 center, 2 right
    std::uint8_t alignV = 0;                              // 0 top, 1 middle, 2 bottom
};

} // namespace Tarn::Carto
