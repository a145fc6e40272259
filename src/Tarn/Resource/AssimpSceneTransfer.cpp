/*
 * Packs an imported Assimp scene into one record of bytes and unpacks it again. Writing puts a
 * head in front of Assimp's dump and sends both to a file descriptor, after an import and a size
 * test where the caller asks for those too; reading takes the head apart piece by piece and then
 * lets Assimp rebuild the scene. Both sides rely on the same order of magic, flags, texture count,
 * names and dump, so a change to one needs the same change in the other. The dump carries no
 * length: it runs to the end of the bytes.
 */
#include "Tarn/Resource/AssimpSceneTransfer.h"
#include "Tarn/Core/WriteAll.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace Tarn {

namespace {

// The record: this magic, one byte of importer flags, the count of embedded textures and each
// one's file name (length and bytes, little-endian 32-bit lengths as the machine writes them),
// then Assimp's binary dump. Both ends are this program on this machine.
constexpr char kMagic[4] = {'T', 'A', 'S', '1'};
// Each flag owns one bit, so a scene from the OBJ importer with generated materials travels as 0x1
// | 0x8 = 0x9.
constexpr std::uint8_t kObjImporter = 0x1;
constexpr std::uint8_t kDxfImporter = 0x2;
constexpr std::uint8_t kFbxImporter = 0x4;
constexpr std::uint8_t kGeneratedMaterials = 0x8;
// Assimp's binary dump leaves the embedded textures' names out.
constexpr std::uint32_t kMostTextureName = 4096;

void appendWord(std::string& out, std::uint32_t word) {
    out.append(reinterpret_cast<const char*>(&word), sizeof word);
}

// Reads from the front of the bytes, and knows when they ran out.
struct Cursor {
    // What is still unread. It is a view, so the record must outlive the cursor and the names
    // taken from it.
    std::string_view bytes;
    bool ok = true;

    // Once a take fails, ok stays false and later takes answer an empty view, so a caller may read
    // several parts and test ok once.
    std::string_view take(std::size_t size) {
        if (!ok || bytes.size() < size) {
            ok = false;
            return {};
        }
        const std::string_view part = bytes.substr(0, size);
        bytes.remove_prefix(size);
        return part;
    }
    std::uint32_t word() {
        const std::string_view part = take(sizeof(std::uint32_t));
        std::uint32_t value = 0;
        if (ok) std::memcpy(&value, part.data(), sizeof value);
        return value;
    }
};

} // namespace

bool AssimpSceneTransfer::write(const AssimpConverter::ImportedScene& imported, int fd) {
    if (!imported.scene || fd < 0) return false;
    const aiScene& scene = *imported.scene;
    std::string head(kMagic, sizeof kMagic);
    const std::uint8_t flags = (imported.objImporter ? kObjImporter : 0) |
                               (imported.dxfImporter ? kDxfImporter : 0) |
                               (imported.fbxImporter ? kFbxImporter : 0) |
                               (imported.generatedMaterials ? kGeneratedMaterials : 0);
    head.push_back(char(flags));
    appendWord(head, scene.mNumTextures);
    for (unsigned i = 0; i < scene.mNumTextures; ++i) {
        const aiTexture* texture = scene.mTextures[i];
        const std::uint32_t length =
                texture ? std::min<std::uint32_t>(texture->mFilename.length, kMostTextureName) : 0;
        // The cap is the one read() tests: a longer name is cut here, because there it would
        // refuse the whole record.
        appendWord(head, length);
        if (length > 0) head.append(texture->mFilename.C_Str(), length);
    }
    Assimp::Exporter exporter;
    const aiExportDataBlob* blob = exporter.ExportToBlob(&scene, "assbin", 0);
    // The record has room for a single blob, so an export that comes as a chain of them is
    // refused.
    if (!blob || blob->size == 0 || blob->next) return false;
    return WriteAll(fd, head.data(), head.size()) && WriteAll(fd, blob->data, blob->size);
}

bool AssimpSceneTransfer::importAndWrite(const AssimpLoadRequest& request, std::size_t memoryLimit,
                                         int fd) {
    const AssimpConverter::ImportedScene imported = AssimpConverter::importScene(request);
    // The tests run from left to right, so nothing reaches fd for a scene without a root node or
    // above the limit.
    return imported.scene && imported.scene->mRootNode &&
           AssimpConverter::storedBytes(*imported.scene) <= std::uint64_t(memoryLimit) &&
           write(imported, fd);
}

AssimpConverter::ImportedScene AssimpSceneTransfer::read(std::string_view bytes) {
    AssimpConverter::ImportedScene imported;
    Cursor in{bytes};
    if (in.take(sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) return imported;
    const std::string_view flagByte = in.take(1);
    const std::uint32_t textureCount = in.word();
    // Each name takes at least its length word.
    if (!in.ok || textureCount > in.bytes.size() / sizeof(std::uint32_t)) return imported;
    // The count was held to the bytes left (40 bytes allow at most 10 names), so this allocation
    // stays in proportion to the record.
    std::vector<std::string_view> textureNames(textureCount);
    for (std::string_view& name : textureNames) {
        const std::uint32_t length = in.word();
        if (length > kMostTextureName) return imported;
        name = in.take(length);
    }
    if (!in.ok || in.bytes.empty()) return imported;

    Assimp::Importer importer;
    if (!importer.ReadFileFromMemory(in.bytes.data(), in.bytes.size(), 0, "assbin")) {
        return imported;
    }
    // Takes the scene over from the importer, which would otherwise delete it when it goes out of
    // scope.
    std::unique_ptr<aiScene> scene(importer.GetOrphanedScene());
    if (!scene || !scene->mRootNode) return imported;
    for (unsigned i = 0; i < scene->mNumTextures && i < textureCount; ++i) {
        if (scene->mTextures[i] && !textureNames[i].empty()) {
            scene->mTextures[i]->mFilename.Set(std::string(textureNames[i]));
        }
    }
    // Filled in last, so that the early returns above hand back the result as it was constructed.
    const auto flags = std::uint8_t(flagByte[0]);
    imported.objImporter = (flags & kObjImporter) != 0;
    imported.dxfImporter = (flags & kDxfImporter) != 0;
    imported.fbxImporter = (flags & kFbxImporter) != 0;
    imported.generatedMaterials = (flags & kGeneratedMaterials) != 0;
    imported.scene = std::move(scene);
    return imported;
}

} // namespace Tarn
