#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct aiMaterial;
struct aiScene;

namespace filament {
class Engine;
class MaterialInstance;
} // namespace filament

namespace Tarn {

class Context;
class ModelAsset;
struct AssimpLoadState;

/// One model import through Assimp, as the loader asks for it. All flags start false.
struct AssimpLoadRequest {
    std::string path;           // the model file; empty for a load from memory
    const void* data = nullptr; // the bytes of a load from memory
    std::size_t size = 0;
    std::string formatHint;    // lower-case extension without the dot ("obj", "dxf", ...)
    bool recentre = false;     // move the model's box centre to its local origin
    bool keepAtOrigin = false; // leave a re-centred model there instead of moving it back
    bool forceUnlit = false;   // build every generated material unlit
};

/**
 * Imports one model with Assimp and turns the scene into a ModelAsset: one entity per node, one
 * vertex and one index buffer for the whole model, one renderable per node with meshes, one
 * primitive per run of equally sized faces, one material instance per Assimp material, and the
 * boxes of the renderables and of the model. Before the entities are made the model may be
 * re-based: centred on its origin, and DXF drawings scaled from millimetres to metres. Which way
 * a model stands depends on its format alone: DXF drawings (Z-up) are always turned into the
 * engine's Y-up frame, OBJ models (Y-up) never; COLLADA files are turned as their up axis says,
 * FBX files as their header's axes say and 3DS files (Z-up) by their importer.
 *
 * The importers of the registered formats take part (Wavefront OBJ, DXF, COLLADA, FBX and 3DS);
 * other formats find none. DXF drawings keep their lines and their faces (3DFACE, and SOLID
 * written as faces before the import). Models of every format but DXF get materials compiled at
 * run time (shared through the context's material table) with their colours and texture maps;
 * DXF drawings get instances of "::ai_default".
 *
 * The converter owns the asset it builds until takeAsset(); destroying the converter destroys
 * an asset still in it. Main thread only.
 */
class AssimpConverter {
public:
    /// Makes sure "::ai_default" is in the context's material table and starts an empty asset.
    explicit AssimpConverter(Context& context);
    ~AssimpConverter();

    AssimpConverter(const AssimpConverter&) = delete;
    AssimpConverter& operator=(const AssimpConverter&) = delete;

    /// Runs the whole conversion into the converter's asset; false when Assimp yields no scene
    /// (no importer for the format, unreadable data, import error), with nothing built.
    bool convert(const AssimpLoadRequest& request);
    /// The scene Assimp made, and which importer the extension names.
    struct ImportedScene {
        std::unique_ptr<aiScene> scene; // null when Assimp yields no scene
        bool objImporter = false;
        bool dxfImporter = false;
        bool fbxImporter = false;
        /// The importer is named (by the extension or the hint) and is not DXF's: the model's
        /// materials are generated with their maps and colours, so that a COLLADA, FBX or 3DS
        /// model draws as its OBJ twin does; DXF drawings and models of no named format get
        /// "::ai_default".
        bool generatedMaterials = false;
    };
    /// The import step of convert(), which the import check runs in its child: the importers of
    /// the registered formats with the converter's settings and post-processing steps, the
    /// scene turned as its format says.
    static ImportedScene importScene(const AssimpLoadRequest& request);
    /// The steps of convert() after the import, on a scene importScene made (here or in the
    /// import check's child); false, with nothing built, when there is no scene.
    bool convertScene(const AssimpLoadRequest& request, ImportedScene imported);
    /// What convert() stores for the scene: its nodes, and the vertices and indices of every
    /// mesh once per node that refers to it.
    struct StoredCounts {
        std::size_t nodes = 0;
        std::uint64_t vertices = 0;
        std::uint64_t indices = 0;
    };
    static StoredCounts storedCounts(const aiScene& scene);
    /// The bytes of the vertex and index buffers convert() fills for the scene: every mesh once
    /// per node that refers to it, so a small file whose nodes instance one mesh many times over
    /// can ask for far more than its import took.
    static std::uint64_t storedBytes(const aiScene& scene);

    /// convert() with a request of only these values (no re-basing flags).
    bool loadFile(const std::string& path);
    bool loadMemory(const void* data, std::size_t size, const std::string& formatHint);

    /// The asset under construction, still owned by the converter.
    ModelAsset* getAsset() const noexcept { return mAsset.get(); }
    /// Hands the asset over to the caller.
    ModelAsset* takeAsset() noexcept { return mAsset.release(); }

    /// The instance made for an Assimp material during this conversion, else a new one from
    /// the generated-material path (every format but DXF) or the "::ai_default" path (DXF).
    filament::MaterialInstance*
    getMaterialInstance(const aiScene& scene, const aiMaterial& material, AssimpLoadState& state);
    /// An instance of the material generated for the Assimp material's key, with its colours,
    /// factors and textures.
    filament::MaterialInstance* createPbrMaterialInstance(const aiScene& scene,
                                                          const aiMaterial& material,
                                                          AssimpLoadState& state);
    /// An instance of "::ai_default" with colours derived from diffuse, specular, shininess and
    /// opacity.
    filament::MaterialInstance* createDefaultMaterialInstance(const aiMaterial& material,
                                                              AssimpLoadState& state);

private:
    Context& mContext;
    filament::Engine* mEngine; // the context's, not owned
    std::unique_ptr<ModelAsset> mAsset;
};

} // namespace Tarn
