// The import step of AssimpConverter (importScene) and what it tells of the scene before the
// conversion (storedCounts, storedBytes): the part that runs in the import's own process
// (tessary-assimp-import), which links Assimp and nothing of the engine.

#include "Tarn/Resource/AssimpConverter.h"

#include "Tarn/Resource/AssimpNodeWalk.h"
#include "Tarn/Resource/DxfSolidFaces.h"

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <utils/Path.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Tarn {

namespace {

// CalcTangentSpace, JoinIdenticalVertices, Triangulate, GenSmoothNormals, ImproveCacheLocality,
// SortByPType, GenUVCoords, FindInstances, OptimizeMeshes.
constexpr unsigned kPostProcessFlags = 0x34884B;
constexpr const char* kObjImporterName = "Wavefront Object Importer";
constexpr const char* kDxfImporterName = "Drawing Interchange Format (DXF) Importer";
constexpr const char* kFbxImporterName = "Autodesk FBX Importer";

bool startsWith(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The formats whose extensions the loader registers; Debian's Assimp carries many more
// importers, which are taken out so that other formats find none.
bool servesRegisteredFormat(const aiImporterDesc* info) {
    if (!info || !info->mFileExtensions) return false;
    std::istringstream extensions(info->mFileExtensions);
    std::string extension;
    while (extensions >> extension) {
        for (const char* known : {"obj", "dxf", "dae", "fbx", "3ds"}) {
            if (extension == known) return true;
        }
    }
    return false;
}

void keepRegisteredImporters(Assimp::Importer& importer) {
    std::vector<Assimp::BaseImporter*> others;
    for (std::size_t i = 0; i < importer.GetImporterCount(); ++i) {
        Assimp::BaseImporter* candidate = importer.GetImporter(i);
        if (candidate && !servesRegisteredFormat(candidate->GetInfo())) others.push_back(candidate);
    }
    for (Assimp::BaseImporter* other : others) {
        // Unregistering hands the importer back to the caller.
        if (importer.UnregisterLoader(other) == aiReturn_SUCCESS) delete other;
    }
}

// The text of a DXF drawing with its SOLID entities written as faces, which Assimp reads; false
// when the drawing has none (or cannot be read), and it is then imported as it is.
bool dxfTextWithSolidFaces(const AssimpLoadRequest& request, std::string& text) {
    if (!request.path.empty()) {
        std::ifstream in(request.path, std::ios::binary);
        if (!in) return false;
        std::ostringstream whole;
        whole << in.rdbuf();
        text = whole.str();
    } else if (request.data && request.size > 0) {
        text.assign(static_cast<const char*>(request.data), request.size);
    } else {
        return false;
    }
    return rewriteDxfSolidsAsFaces(text);
}

// Assimp's DXF importer turns drawings Y-up on its own; the turn is taken back so that the
// vertices share the file's Z-up frame with the header's extents and the drawing is turned once,
// by the re-basing.
void turnDxfBackToZUp(aiScene& scene) {
    const aiMatrix4x4 backToZUp(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
    scene.mRootNode->mTransformation = backToZUp * scene.mRootNode->mTransformation;
}

// An axis of the FBX header's frame as a unit vector: axis 0 x, 1 y, 2 z, sign +1 or -1.
aiVector3D fbxAxis(int axis, int sign) {
    aiVector3D v(0, 0, 0);
    v[unsigned(std::clamp(axis, 0, 2))] = sign < 0 ? -1.0f : 1.0f;
    return v;
}

int fbxSetting(const aiScene& scene, const char* key, int fallback) {
    int value = fallback;
    if (!scene.mMetaData || !scene.mMetaData->Get(key, value)) return fallback;
    return value;
}

// Assimp's FBX importer keeps the file's axes as it finds them and only notes the frame the
// file declares (its up, front and right axes) in the scene's metadata: the root is turned
// from that frame into the engine's Y-up one (nothing turns for a file that is Y-up already).
void turnFbxUpright(aiScene& scene) {
    const aiVector3D up =
            fbxAxis(fbxSetting(scene, "UpAxis", 1), fbxSetting(scene, "UpAxisSign", 1));
    const aiVector3D front =
            fbxAxis(fbxSetting(scene, "FrontAxis", 2), fbxSetting(scene, "FrontAxisSign", 1));
    const aiVector3D right =
            fbxAxis(fbxSetting(scene, "CoordAxis", 0), fbxSetting(scene, "CoordAxisSign", 1));
    // The rows take the file's right, up and front to the engine's x, y and z; three axes that
    // are not a right-handed frame (a damaged header) turn nothing.
    if (std::abs(((right ^ up) * front) - 1.0f) > 1e-3f) return;
    const aiMatrix4x4 turn(right.x, right.y, right.z, 0, up.x, up.y, up.z, 0, front.x, front.y,
                           front.z, 0, 0, 0, 0, 1);
    scene.mRootNode->mTransformation = turn * scene.mRootNode->mTransformation;
}

} // namespace

AssimpConverter::StoredCounts AssimpConverter::storedCounts(const aiScene& scene) {
    StoredCounts counts;
    if (!scene.mRootNode) return counts;
    forEachAssimpNode(scene.mRootNode, [&](aiNode& node) {
        ++counts.nodes;
        for (unsigned m = 0; m < node.mNumMeshes; ++m) {
            const aiMesh* mesh = scene.mMeshes[node.mMeshes[m]];
            counts.vertices += mesh->mNumVertices;
            for (unsigned f = 0; f < mesh->mNumFaces; ++f)
                counts.indices += mesh->mFaces[f].mNumIndices;
        }
    });
    return counts;
}

std::uint64_t AssimpConverter::storedBytes(const aiScene& scene) {
    // Position (3 floats), tangent frame (4 shorts), two texture-coordinate sets (2 shorts
    // each); 32-bit indices.
    constexpr std::uint64_t vertexBytes = 3 * sizeof(float) + 4 * sizeof(short) + 8;
    const StoredCounts counts = storedCounts(scene);
    return counts.vertices * vertexBytes + counts.indices * sizeof(std::uint32_t);
}

AssimpConverter::ImportedScene AssimpConverter::importScene(const AssimpLoadRequest& request) {
    const bool dxf = request.formatHint == "dxf";
    ImportedScene result;
    Assimp::Importer importer;
    keepRegisteredImporters(importer);
    // A COLLADA file says which way is up: it is turned Y-up as it says.
    importer.SetPropertyInteger("IMPORT_COLLADA_IGNORE_UP_DIRECTION", 0);
    importer.SetPropertyInteger("PP_PTV_KEEP_HIERARCHY", 1);
    // The sorting step removes point primitives; lines and faces stay, the solid faces of DXF
    // drawings among them.
    importer.SetPropertyInteger("PP_SBP_REMOVE", 1);
    std::string dxfText;
    const aiScene* imported = nullptr;
    if (dxf && dxfTextWithSolidFaces(request, dxfText)) {
        imported = importer.ReadFileFromMemory(dxfText.data(), dxfText.size(), kPostProcessFlags,
                                               "dxf");
    } else if (request.path.empty()) {
        imported = importer.ReadFileFromMemory(request.data, request.size, kPostProcessFlags,
                                               request.formatHint.c_str());
    } else {
        imported = importer.ReadFile(request.path, kPostProcessFlags);
    }
    const std::string extension =
            request.path.empty() ? request.formatHint : utils::Path(request.path).getExtension();
    const Assimp::BaseImporter* chosen =
            extension.empty() ? nullptr : importer.GetImporter(extension.c_str());
    const char* chosenName = chosen && chosen->GetInfo() ? chosen->GetInfo()->mName : nullptr;
    result.objImporter = startsWith(chosenName, kObjImporterName);
    result.dxfImporter = startsWith(chosenName, kDxfImporterName);
    result.fbxImporter = startsWith(chosenName, kFbxImporterName);
    result.generatedMaterials = chosenName != nullptr && !result.dxfImporter;
    if (imported) result.scene.reset(importer.GetOrphanedScene());
    if (result.scene && result.scene->mRootNode) {
        if (result.dxfImporter) turnDxfBackToZUp(*result.scene);
        if (result.fbxImporter) turnFbxUpright(*result.scene);
    }
    return result;
}

} // namespace Tarn
