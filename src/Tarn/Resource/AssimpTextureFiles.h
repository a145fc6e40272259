#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Tarn {

/**
 * The image files that a model imported through Assimp names in its materials (any format:
 * COLLADA, FBX, 3DS, OBJ), found where the converter looks for them: a relative name in the
 * model's folder, an absolute one where it says. Textures embedded in the model ("*0", or a
 * name the scene carries the image of) are no file.
 */
class AssimpTextureFiles {
public:
    /// A reference to a texture embedded in the scene: "*" followed by its index.
    static bool isEmbeddedReference(std::string_view name);

    /// Where the converter looks for the texture a material names: empty for an embedded
    /// reference ("*" and a number) or an empty name; modelFolder may be empty (the name as
    /// it stands).
    static std::string resolve(const std::string& modelFolder, std::string_view name);

    /// The files the model's materials name, each once, in the order of the materials and
    /// their maps. The model is imported as the loader imports it, after the same check in a
    /// child process (a damaged file names nothing). Main thread or workers (no engine use).
    static std::vector<std::string> of(const std::string& modelPath);
};

} // namespace Tarn
