#pragma once

#include <string>

namespace Tarn {

/**
 * Rewrites every SOLID entity of ASCII DXF text as a 3DFACE with the same corners, so that an
 * importer that reads faces but not solids draws it. A SOLID lists its corners in the order
 * 1, 2, 4, 3 of its outline and may leave out the fourth (a triangle); its corners lie in its
 * object coordinate system (group codes 210, 220, 230), which is turned into world coordinates
 * as a 3DFACE expects. Layer, colour and the other codes of the entity are kept; thickness is
 * not extruded. Answers whether anything was rewritten; text without SOLID stays untouched.
 */
bool rewriteDxfSolidsAsFaces(std::string& text);

} // namespace Tarn
