// The files an asset file names: what the copy into the project folder, the upload and the
// download list take along with it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Tarn/Studio/IntegrationUI/Document/AssetCompanionFiles.h"

using namespace Tarn::Studio::IntegrationUI;
namespace fs = std::filesystem;

namespace {

struct CompanionFolder {
    CompanionFolder() {
        static std::atomic<int> counter{0};
        root = fs::weakly_canonical(fs::temp_directory_path()) /
               ("tessary-companions-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter++));
        fs::create_directories(root / "models");
    }
    ~CompanionFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path Write(const fs::path& relative, const std::string& bytes) const {
        const fs::path file = root / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    fs::path root;
};

// A GLB of a JSON chunk alone.
std::string Glb(const std::string& json) {
    std::string text = json;
    while (text.size() % 4) text += ' ';
    std::string out = "glTF";
    auto u32 = [&](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    u32(2);
    u32(std::uint32_t(20 + text.size()));
    u32(std::uint32_t(text.size()));
    out += "JSON";
    return out + text;
}

// "relative <- named by (found or missing)"; "?" for a name that leads out of the folder.
std::vector<std::string> Describe(const std::vector<AssetCompanion>& companions) {
    std::vector<std::string> lines;
    for (const AssetCompanion& c : companions) {
        lines.push_back((c.relative.empty() ? "?" + c.path.filename().string()
                                            : c.relative.generic_string()) +
                        " <- " + c.namedBy.filename().string() + (c.found ? "" : " (missing)"));
    }
    return lines;
}

} // namespace

TEST(AssetCompanionFiles, EachFormatNamesTheFilesItsLoaderReads) {
    CompanionFolder f;
    f.Write("models/house.bin", "b");
    f.Write("models/tex/house walls.png", "p");
    f.Write("shared/sky.png", "s");
    const std::string gltfJson =
            R"({"asset":{"version":"2.0"},"buffers":[{"uri":"house.bin","byteLength":1},)"
            R"({"uri":"data:application/octet-stream;base64,AA==","byteLength":1}],)"
            R"("images":[{"uri":"tex/house%20walls.png"},{"uri":"https://example.org/a.png"},)"
            R"({"uri":"../shared/sky.png"},{"uri":"gone.png"},{"uri":"house.bin"}]})";
    f.Write("models/house.glb", Glb(gltfJson));
    f.Write("models/house.gltf", gltfJson);

    f.Write("models/house.obj", "# a house\nmtllib house.mtl\nv 0 0 0\nmtllib  more.mtl \n");
    f.Write("models/house.mtl", "newmtl roof\nKd 0.6 0.1 0.1\nnewmtl walls\nKd 1 1 1\n"
                                "map_Kd -bm 0.5 -o 1 1 tex/house walls.png\n"
                                "map_Bump -blendu on \"bump.png\"\nrefl -type sphere sky.png\n");
    f.Write("models/bump.png", "b");

    f.Write("models/scene.dae",
            R"(<?xml version="1.0"?><COLLADA><library_images>)"
            R"(<image id="walls"><init_from>tex/house%20walls.png</init_from></image>)"
            R"(<image id="new"><init_from><ref>./bump.png</ref></init_from></image>)"
            R"(</library_images><library_effects><effect><profile_COMMON><newparam>)"
            R"(<surface type="2D"><init_from>walls</init_from></surface>)"
            R"(</newparam></profile_COMMON></effect></library_effects></COLLADA>)");

    f.Write("cloud/metadata.json", "{}");
    f.Write("cloud/hierarchy.bin", "h");
    f.Write("cloud/octree.bin", "o");
    f.Write("plan/lines.shp", "s");
    f.Write("plan/lines.SHX", "x");
    f.Write("plan/lines.prj", "p");
    f.Write("models/plain.png", "png");
    // A GLB whose JSON chunk claims 4 GiB in a file of a few bytes names nothing (and is not
    // read into memory that large).
    std::string claimsTooMuch = Glb(gltfJson);
    claimsTooMuch.replace(12, 4, "\xff\xff\xff\xff", 4);
    f.Write("models/damaged.glb", claimsTooMuch);

    const struct {
        const char* file;
        std::vector<std::string> companions;
    } cases[] = {
            {"models/house.glb",
             {"house.bin <- house.glb", "tex/house walls.png <- house.glb", "?sky.png <- house.glb",
              "gone.png <- house.glb (missing)"}},
            {"models/house.gltf",
             {"house.bin <- house.gltf", "tex/house walls.png <- house.gltf",
              "?sky.png <- house.gltf", "gone.png <- house.gltf (missing)"}},
            {"models/house.obj",
             {"house.mtl <- house.obj", "tex/house walls.png <- house.mtl", "bump.png <- house.mtl",
              "sky.png <- house.mtl (missing)", "more.mtl <- house.obj (missing)"}},
            {"models/scene.dae", {"tex/house walls.png <- scene.dae", "bump.png <- scene.dae"}},
            {"cloud/metadata.json",
             {"hierarchy.bin <- metadata.json", "octree.bin <- metadata.json"}},
            {"plan/lines.shp",
             {"lines.SHX <- lines.shp", "lines.dbf <- lines.shp (missing)",
              "lines.prj <- lines.shp"}},
            {"models/plain.png", {}},
            {"models/damaged.glb", {}},
            {"models/nowhere.obj", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<AssetCompanion> companions = AssetCompanionFiles::Find(f.root / c.file);
        EXPECT_EQ(Describe(companions), c.companions);
        for (const AssetCompanion& companion : companions) {
            EXPECT_EQ(companion.path.is_absolute(), true) << companion.path;
        }
    }
}

// What a file names is read again once the file changes (a save lists every asset again, and
// a material file edited between two saves names other maps).
TEST(AssetCompanionFiles, AnEditedFileIsReadAgain) {
    CompanionFolder f;
    const fs::path obj = f.Write("models/a.obj", "mtllib a.mtl\n");
    f.Write("models/a.mtl", "newmtl m\nmap_Kd one.png\n");
    EXPECT_EQ(Describe(AssetCompanionFiles::Find(obj)),
              (std::vector<std::string>{"a.mtl <- a.obj", "one.png <- a.mtl (missing)"}));
    f.Write("models/one.png", "1");
    EXPECT_EQ(Describe(AssetCompanionFiles::Find(obj)),
              (std::vector<std::string>{"a.mtl <- a.obj", "one.png <- a.mtl"}));
    // A new time and size: read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    f.Write("models/a.mtl", "newmtl m\nmap_Kd two.png\nmap_Ks one.png\n");
    EXPECT_EQ(Describe(AssetCompanionFiles::Find(obj)),
              (std::vector<std::string>{"a.mtl <- a.obj", "two.png <- a.mtl (missing)",
                                        "one.png <- a.mtl"}));
}

// FBX and 3DS models name their pictures inside binary or long text that only Assimp reads: the
// texture files their materials name are found as Assimp imports them (the house fixture's
// walls), the same file named twice counts once, and a damaged model names nothing.
TEST(AssetCompanionFiles, FbxAnd3dsModelsNameTheTexturesOfTheirMaterials) {
    CompanionFolder f;
    const fs::path house = fs::path(TESSARY_TEST_DATA_DIR) / "Assimp" / "house";
    for (const char* file : {"house.fbx", "house.3ds", "house_walls.png"})
        fs::copy_file(house / file, f.root / "models" / file);
    f.Write("models/damaged.fbx", "; FBX 7.4.0 project file\nObjects: {\n\tMaterial: 1, \"");
    f.Write("models/damaged.3ds", std::string("\x4d\x4d\xff\xff\xff\x7f\x3d\x3d", 8));
    const struct {
        const char* file;
        std::vector<std::string> companions;
    } cases[] = {
            {"models/house.fbx", {"house_walls.png <- house.fbx"}},
            {"models/house.3ds", {"house_walls.png <- house.3ds"}},
            {"models/damaged.fbx", {}},
            {"models/damaged.3ds", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Describe(AssetCompanionFiles::Find(f.root / c.file)), c.companions);
    }
    // Without the picture beside it, the model still names it: the copy offer says it is missing.
    fs::remove(f.root / "models" / "house_walls.png");
    EXPECT_EQ(Describe(AssetCompanionFiles::Find(f.root / "models" / "house.fbx")),
              (std::vector<std::string>{"house_walls.png <- house.fbx (missing)"}));
}
