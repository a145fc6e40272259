#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tarn {

/**
 * A glTF 2.0 document (JSON or GLB) read from bytes: the parts the engine needs of nodes,
 * meshes, skins and animations, the resolved bytes of every buffer, and accessor reading. The
 * document can also be rewritten before Filament's glTF loader sees it (materials switched to
 * blending or unlit, vertex colour numbers added, nodes tagged so that their entities can be
 * found again) and written back out in its own form.
 *
 * Every index read from the file is checked against its list when the document is parsed, every
 * accessor (with its sparse part) against its buffer views and every view against its buffer;
 * once the buffers are read, index values are checked against vertex counts. A document that
 * fails a check is refused with a message. Sparse accessors are read with their sparse part
 * applied.
 */
class GltfDocument {
public:
    struct Primitive {
        int mode = 4; // glTF mode: 0 points, 1 lines, 4 triangles, ...
        int indices = -1;
        int firstAttribute = -1; // accessor of the first attribute listed
    };
    struct Mesh {
        std::string name;
        std::vector<Primitive> primitives;
        std::size_t morphTargetCount = 0; // of the first primitive
    };
    struct Node {
        std::string name; // the name the file gives, empty for none
        int mesh = -1;
        int skin = -1;
        std::vector<float> weights;
        std::vector<int> children;
        // The node's own transform (from "matrix" when it has one, decomposed).
        float translation[3] = {0.0f, 0.0f, 0.0f};
        float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f}; // x, y, z, w
        float scale[3] = {1.0f, 1.0f, 1.0f};
    };
    struct Skin {
        std::string name;
        int inverseBindMatrices = -1;
        std::vector<int> joints;
    };
    struct Sampler {
        int input = -1;
        int output = -1;
        int interpolation = 0; // 0 linear, 1 step, 2 cubic spline
    };
    struct Channel {
        int sampler = -1;
        int node = -1; // -1 without a target node
        int path = -1; // 0 translation, 1 rotation, 2 scale, 3 weights, -1 other
    };
    struct Animation {
        std::string name;
        std::vector<Sampler> samplers;
        std::vector<Channel> channels;
    };

    /// Prefix of the names that tagNodes gives, followed by the node index.
    static constexpr const char* NODE_TAG = "tessary.node#";

    ~GltfDocument();

    /// Parses JSON or GLB bytes (GLB when binary is set or the bytes start with "glTF"); the
    /// document takes the bytes. Null with a message in error when they are not a glTF 2.0
    /// document or an index in it is out of range.
    static std::unique_ptr<GltfDocument> parse(std::vector<std::uint8_t> bytes, bool binary,
                                               std::string& error);
    /// The same over bytes the caller keeps: a GLB's binary chunk is read from them until
    /// write() has copied it.
    static std::unique_ptr<GltfDocument> parse(const std::uint8_t* bytes, std::size_t size,
                                               bool binary, std::string& error);

    /// Whether the bytes were a GLB container.
    bool isBinary() const noexcept { return mBinary; }
    /// Reads the bytes of every buffer: the GLB chunk, "data:" URIs (base64) and files relative
    /// to baseFolder (empty for the current folder). A buffer file that cannot be read whole
    /// leaves out what lies in it (the primitives that read from it, the inverse bind matrices
    /// in it) with a warning naming it (getWarnings). False with a message when the document
    /// itself is broken: a buffer without data, an unreadable data URI, or an index that names
    /// no vertex or element.
    bool resolveBuffers(const std::string& baseFolder, std::string& error);
    /// Reads the image files the document names (relative to baseFolder, as resolveBuffers) and
    /// checks every image, in a file, a data URI or a buffer view, to be a PNG or JPEG picture.
    /// The textures of an image that is missing, unreadable or no such picture are taken out of
    /// the materials, which then draw without them, and a warning names the image. Needs the
    /// buffers resolved; runs before write().
    void resolveImages(const std::string& baseFolder);
    /// Images read from files by resolveImages: their URIs as the document writes them, with
    /// their bytes (to be handed to the engine's glTF reader, which then reads no file itself).
    std::size_t getImageFileCount() const noexcept { return mImageFiles.size(); }
    const std::string& getImageFileUri(std::size_t image) const;
    const std::vector<std::uint8_t>& getImageFileBytes(std::size_t image) const;
    /// Frees the image files' bytes once the engine has read them.
    void releaseImageFiles();
    /// What resolveBuffers and resolveImages found missing or unusable, one line each.
    const std::vector<std::string>& getWarnings() const noexcept { return mWarnings; }
    std::size_t getBufferCount() const noexcept { return mBuffers.size(); }
    /// The URI of a buffer ("" for the GLB chunk) and its resolved bytes (null before
    /// resolveBuffers).
    const std::string& getBufferUri(std::size_t buffer) const;
    const std::uint8_t* getBufferData(std::size_t buffer) const;
    std::size_t getBufferSize(std::size_t buffer) const;

    /// The file path a relative URI names: percent-escapes decoded, joined to baseFolder (empty
    /// for the current folder). Empty for a "data:" URI or a URI with a scheme.
    static std::string uriToPath(const std::string& uri, const std::string& baseFolder);
    /// The URIs of the external files a glTF or GLB document names: buffers and images that
    /// are not "data:" URIs, in document order, as written. False with a message when the
    /// bytes are no glTF document.
    static bool listExternalUris(const std::uint8_t* bytes, std::size_t size,
                                 std::vector<std::string>& uris, std::string& error);

    /// Reads an accessor as floats, all components of all elements in order; normalized integers
    /// are converted to their fraction. False (out empty) when it cannot be read.
    bool readFloats(int accessor, std::vector<float>& out) const;
    /// Reads an unsigned 8-, 16- or 32-bit accessor as indices; componentType gets its glTF type.
    bool readIndices(int accessor, std::vector<std::uint32_t>& out, int* componentType) const;
    std::size_t getAccessorCount(int accessor) const;
    /// Components per element (1 scalar, 2, 3, 4 vectors, 16 for a 4x4 matrix), 0 if unknown.
    int getAccessorComponents(int accessor) const;

    const std::vector<Node>& getNodes() const noexcept { return mNodes; }
    const std::vector<Mesh>& getMeshes() const noexcept { return mMeshes; }
    const std::vector<Skin>& getSkins() const noexcept { return mSkins; }
    /// Whether the document lists a scene (a glTF file need not).
    bool hasScene() const noexcept { return mHasScene; }
    const std::vector<Animation>& getAnimations() const noexcept { return mAnimations; }

    /// Every material blends (without keepAlphaMode) and is unlit (with unlit).
    void rewriteMaterials(bool keepAlphaMode, bool unlit);
    /// Gives every triangle primitive with 16- or 32-bit indices a vertex colour attribute of
    /// colour numbers (the last colour attribute, or a new COLOR_0) and an unlit, blending white
    /// material of its own. Needs resolved buffers; primitives whose indices cannot be read keep
    /// what they have. Answers how many primitives were coloured.
    std::size_t addVertexColorLabels();
    /// Names every node NODE_TAG + its index (the nodes' own names stay in getNodes()).
    void tagNodes();
    /// The index of a node tagged by tagNodes from its name, or -1.
    static int taggedNodeIndex(const char* name);
    /// Writes the document in its form (JSON text, or a GLB with the binary chunk) into out.
    /// For a GLB, the binary chunk then lives in out, which the document refers to from then
    /// on (out must stay alive while the document reads buffers), and its own copy is freed.
    void write(std::vector<std::uint8_t>& out);

private:
    struct Impl;
    GltfDocument();
    // Every index of an indexed primitive names one of its vertices, and every sparse index one
    // of its accessor's elements; false with a message otherwise.
    bool checkIndexValues(std::string& error) const;

    std::unique_ptr<Impl> mImpl;
    bool mBinary = false;
    bool mHasScene = false;
    std::vector<Node> mNodes;
    std::vector<Mesh> mMeshes;
    std::vector<Skin> mSkins;
    std::vector<Animation> mAnimations;
    struct Buffer {
        std::string uri;
        std::size_t byteLength = 0;
        const std::uint8_t* data = nullptr;
        std::vector<std::uint8_t> own;
        bool missing = false; // its file could not be read
    };
    std::vector<Buffer> mBuffers;
    // Reads an external buffer file whole; what is wrong with it, else empty.
    static std::string readBufferFile(Buffer& buffer, const std::string& baseFolder);
    // Takes what lies in buffers that could not be read out of the document: primitives that
    // read from them (a mesh left without any is shown by no node), inverse bind matrices (the
    // skin binds with none) and the buffers' URIs.
    void leaveOutMissingBuffers();
    struct ImageFile {
        std::string uri;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<ImageFile> mImageFiles;
    std::vector<std::string> mWarnings;
};

} // namespace Tarn
