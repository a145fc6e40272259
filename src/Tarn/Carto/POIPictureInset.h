#pragma once

#include <string>

namespace Tarn::Carto {

/**
 * Sets a POI picture into the badge of its map icon: the builder draws each picture over the
 * disc of its style across the whole cell, so a picture drawn to the edges of its view box would
 * cover its disc and outline. The picture is written into a 64 x 64 document, centred and scaled
 * so that its farthest point keeps a gap to the inner edge of the outline. The atlas tool of the
 * build and the editor's "Generate POI Atlas" both set their pictures in with it.
 */
class POIPictureInset {
public:
    /// The radius, in lengths of the 64 x 64 view box, that a picture may reach on the badge of
    /// a style whose outline is `outlineThickness` wide (0: a one-unit line).
    static double pictureRadius(double outlineThickness);

    /// Writes the SVG picture `from` into the document `to`, inset for a badge with an outline
    /// `outlineThickness` wide; false when the picture does not read or `to` cannot be written.
    static bool write(const std::string& from, const std::string& to, double outlineThickness);
};

} // namespace Tarn::Carto
