// AssimpTextureFiles: the image files a model's materials name.
#include "Tarn/Resource/AssimpTextureFiles.h"

#include "Tarn/Canvas/TrimPathText.h"
#include "Tarn/Resource/AssimpConverter.h"
#include "Tarn/Resource/AssimpImportCheck.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <utils/Path.h>

#include <algorithm>
#include <cctype>

namespace Tarn {

bool AssimpTextureFiles::isEmbeddedReference(std::string_view name) {
    // At least one digit must follow the star: "*0" and "*12" match, while "*" and "*a.png" count
    // as file names.
    return name.size() >= 2 && name[0] == '*' &&
           std::all_of(name.begin() + 1, name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string AssimpTextureFiles::resolve(const std::string& modelFolder, std::string_view name) {
    const utils::Path path = trimPathText(name);
    const std::string text = path.getPath();
    if (text.empty() || isEmbeddedReference(text)) return {};
    if (path.isAbsolute() || modelFolder.empty()) return text;
    // A name "tex/a.png" in the folder "/m" gives "/m/tex/a.png".
    return utils::Path(modelFolder).concat(path).getPath();
}

// Imports the model through AssimpImportCheck, asks each material for its textures of each type,
// and turns the names into paths with resolve. A model that does not pass the check gives an empty
// list.
std::vector<std::string> AssimpTextureFiles::of(const std::string& modelPath) {
    AssimpLoadRequest request;
    request.path = modelPath;
    request.formatHint = utils::Path(modelPath).getExtension();
    // Lower case makes "MODEL.OBJ" and "model.obj" give the same hint.
    std::transform(request.formatHint.begin(), request.formatHint.end(), request.formatHint.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const AssimpImportCheck::Outcome outcome = AssimpImportCheck::import(request);
    if (outcome.verdict != AssimpImportCheck::Verdict::Imports) return {};
    const AssimpConverter::ImportedScene& imported = outcome.imported;
    const aiScene& scene = *imported.scene;
    const std::string folder = utils::Path(modelPath).getParent().getPath();
    std::vector<std::string> files;
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
        const aiMaterial* material = scene.mMaterials[m];
        if (material == nullptr) continue;
        // Starts at the first real type, past aiTextureType_NONE, and ends with the highest one
        // this Assimp version knows.
        for (int type = aiTextureType_DIFFUSE; type <= AI_TEXTURE_TYPE_MAX; ++type) {
            const auto kind = static_cast<aiTextureType>(type);
            for (unsigned i = 0; i < material->GetTextureCount(kind); ++i) {
                aiString name;
                if (material->GetTexture(kind, i, &name) != aiReturn_SUCCESS) continue;
                // A texture the model carries inside it (FBX may name it by its file name).
                if (scene.GetEmbeddedTexture(name.C_Str()) != nullptr) continue;
                const std::string file =
                        resolve(folder, std::string_view(name.C_Str(), name.length));
                // The linear search keeps the order of first mention, which a sorted set would
                // lose; an image used by two maps is entered once.
                if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end())
                    files.push_back(file);
            }
        }
    }
    return files;
}

} // namespace Tarn
