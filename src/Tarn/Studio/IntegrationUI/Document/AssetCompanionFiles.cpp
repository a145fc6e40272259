/*
 * Lists the other files an asset file depends on, such as textures, material files and side files.
 * Find picks a reader by extension, and the reader returns the paths named in the file or expected
 * beside it. Find then normalizes each path, drops repeats and records whether the file exists.
 * Formats that must be parsed go through NamesOf, which keeps the names until the file's time or
 * size changes. OBJ models take a second step, as their material files name textures in turn.
 */
#include "Tarn/Studio/IntegrationUI/Document/AssetCompanionFiles.h"

#include "Tarn/Resource/AssimpTextureFiles.h"
#include "Tarn/Resource/GltfDocument.h"
#include "Tarn/Studio/IntegrationUI/Document/AssetTypesByExtension.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace Tarn::Studio::IntegrationUI {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string text) {
    // The cast matters because tolower is undefined for negative char values, which bytes above
    // 127 can be.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips quotes as well as blanks from both ends, so a quoted name with a trailing carriage return
// comes out bare. The result is a view into the caller's text and must not outlive it; text of
// blanks alone gives an empty view.
std::string_view Trimmed(std::string_view text) {
    const char* blanks = " \t\r\n\"'";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// ---- what each kind of file names ---------------------------------------------------------

// The external files of a glTF document: for a GLB only its JSON chunk is read.
std::vector<fs::path> GltfNames(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    // Twenty bytes cover the GLB header and the header of its first chunk. A shorter file is cut
    // to what was read and so is taken as JSON text.
    std::vector<std::uint8_t> bytes(20, 0);
    in.read(reinterpret_cast<char*>(bytes.data()), 20);
    bytes.resize(std::size_t(std::max<std::streamsize>(in.gcount(), 0)));
    const bool glb = bytes.size() == 20 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    if (glb) {
        std::uint32_t length = 0;
        std::memcpy(&length, bytes.data() + 12, 4);
        // A damaged header may claim far more than the file holds.
        std::error_code error;
        // The size is tested against 20 before the subtraction, which would otherwise wrap around.
        // In a file of 1000 bytes the chunk may claim at most 980.
        const std::uintmax_t fileSize = fs::file_size(file, error);
        if (error || fileSize < 20 || length > fileSize - 20) return {};
        bytes.resize(20 + std::size_t(length));
        in.read(reinterpret_cast<char*>(bytes.data() + 20), std::streamsize(length));
        bytes.resize(20 + std::size_t(std::max<std::streamsize>(in.gcount(), 0)));
    } else {
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first 20 bytes were already consumed by the header test, so the rest is appended to
        // them to make the whole text.
        bytes.insert(bytes.end(), rest.begin(), rest.end());
    }
    std::vector<std::string> uris;
    std::string error;
    if (!GltfDocument::listExternalUris(bytes.data(), bytes.size(), uris, error)) return {};
    std::vector<fs::path> names;
    for (const std::string& uri : uris) {
        const std::string path = GltfDocument::uriToPath(uri, file.parent_path().string());
        if (!path.empty()) names.emplace_back(path);
    }
    return names;
}

// The material files of an OBJ model ("mtllib", relative to the model).
std::vector<fs::path> ObjNames(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<fs::path> names;
    std::string line;
    std::error_code error;
    while (std::getline(in, line)) {
        const std::string_view text = Trimmed(line);
        // The length test comes first because text[6] is read afterwards. Trimming has already cut
        // a bare "mtllib" with trailing blanks to six characters, so it is skipped here.
        if (text.size() < 7 || text.compare(0, 6, "mtllib") != 0 ||
            !std::isspace(static_cast<unsigned char>(text[6]))) {
            continue;
        }
        const std::string rest(Trimmed(text.substr(6)));
        // One name with spaces in it, else several names.
        if (fs::exists(file.parent_path() / rest, error) ||
            rest.find_first_of(" \t") == std::string::npos) {
            names.push_back(file.parent_path() / rest);
            continue;
        }
        std::size_t at = 0;
        while (at < rest.size()) {
            const std::size_t begin = rest.find_first_not_of(" \t", at);
            if (begin == std::string::npos) break;
            // npos is the largest size value, so min turns "no further blank" into the end of the
            // text.
            const std::size_t end = std::min(rest.find_first_of(" \t", begin), rest.size());
            names.push_back(file.parent_path() / rest.substr(begin, end - begin));
            at = end;
        }
    }
    return names;
}

// How many arguments an option of a material map statement takes ("-o", "-s" and "-t" take up
// to three numbers).
int OptionArguments(const std::string& option) {
    if (option == "-mm") return 2;
    if (option == "-o" || option == "-s" || option == "-t") return 3;
    // Options not tested above, known or not, also count as taking one argument.
    return 1; // -blendu, -blendv, -boost, -bm, -cc, -clamp, -imfchan, -texres, -type
}

// The whole token must be consumed: "0.5" passes, "0.5x" does not. The copy is needed because
// strtod wants a terminated string, which a view does not promise.
bool IsNumber(std::string_view token) {
    if (token.empty()) return false;
    char* end = nullptr;
    const std::string text(token);
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// The texture maps of a material file, relative to the model's folder, where the model loader
// looks for them.
std::vector<fs::path> MtlNames(const fs::path& file, const fs::path& modelFolder) {
    static const std::set<std::string> kMaps = {
            "map_kd", "map_ka",   "map_ks", "map_ns", "map_d",  "map_bump",
            "bump",   "map_disp", "disp",   "decal",  "refl",   "norm",
            "map_kn", "map_ke",   "map_pr", "map_pm", "map_ps", "map_emissive"};
    std::ifstream in(file, std::ios::binary);
    std::vector<fs::path> names;
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = Trimmed(line);
        const std::size_t keyEnd = text.find_first_of(" \t");
        if (keyEnd == std::string_view::npos) continue;
        // Statement names are compared in lower case, so "map_Kd" matches "map_kd".
        if (kMaps.count(Lower(std::string(text.substr(0, keyEnd)))) == 0) continue;
        // Options first ("-bm 0.5", "-o 1 1 1"), then the file name, which may hold spaces.
        std::size_t at = keyEnd;
        // Each pass skips one option and its arguments, and the loop leaves `at` on the first
        // token that is no option. In "map_Kd -o 1 1 tex.png" the option may take three numbers,
        // but "tex.png" is not one, so the argument loop stops there and the next pass finds the
        // file name.
        for (;;) {
            const std::size_t begin = text.find_first_not_of(" \t", at);
            if (begin == std::string_view::npos || text[begin] != '-' ||
                IsNumber(text.substr(begin, text.find_first_of(" \t", begin) - begin))) {
                at = begin;
                break;
            }
            const std::size_t end = std::min(text.find_first_of(" \t", begin), text.size());
            const std::string option(text.substr(begin, end - begin));
            at = end;
            for (int i = 0, n = OptionArguments(option); i < n; ++i) {
                const std::size_t argument = text.find_first_not_of(" \t", at);
                if (argument == std::string_view::npos) break;
                const std::size_t argumentEnd =
                        std::min(text.find_first_of(" \t", argument), text.size());
                const std::string_view value = text.substr(argument, argumentEnd - argument);
                // Of the up to three numbers, only those that are numbers.
                if (n == 3 && !IsNumber(value)) break;
                at = argumentEnd;
            }
        }
        // The options used up the line, so there is no file name.
        if (at == std::string_view::npos) continue;
        const std::string_view name = Trimmed(text.substr(at));
        // Joining keeps an absolute name as it is, since fs::path then drops the folder on the
        // left.
        if (!name.empty() && name[0] != '*') names.push_back(modelFolder / std::string(name));
    }
    return names;
}

// The image files of a COLLADA document (an image's "init_from", or its "ref" in COLLADA 1.5).
std::vector<fs::path> ColladaNames(const fs::path& file) {
    tinyxml2::XMLDocument document;
    if (document.LoadFile(file.string().c_str()) != tinyxml2::XML_SUCCESS) return {};
    std::vector<fs::path> names;
    // An explicit stack replaces recursion. Children are pushed from last to first, so they are
    // popped in document order.
    std::vector<const tinyxml2::XMLElement*> stack;
    if (document.RootElement()) stack.push_back(document.RootElement());
    while (!stack.empty()) {
        const tinyxml2::XMLElement* element = stack.back();
        stack.pop_back();
        if (std::strcmp(element->Name(), "image") == 0) {
            const tinyxml2::XMLElement* from = element->FirstChildElement("init_from");
            const tinyxml2::XMLElement* ref = from ? from->FirstChildElement("ref") : nullptr;
            // When a "ref" child exists its text alone counts, and an empty one leaves the image
            // without a name.
            const char* uri = ref ? ref->GetText() : from ? from->GetText() : nullptr;
            if (uri) {
                const std::string path = GltfDocument::uriToPath(std::string(Trimmed(uri)),
                                                                 file.parent_path().string());
                if (!path.empty()) names.emplace_back(path);
            }
            // Nothing below an image is searched further.
            continue;
        }
        for (const tinyxml2::XMLElement* child = element->LastChildElement(); child;
             child = child->PreviousSiblingElement()) {
            stack.push_back(child);
        }
    }
    return names;
}

// The image files an FBX or 3DS model's materials name, as Assimp reads them.
std::vector<fs::path> AssimpNames(const fs::path& file) {
    std::vector<fs::path> names;
    // The names are taken as returned; no folder is joined on here.
    for (const std::string& name : AssimpTextureFiles::of(file.string())) names.emplace_back(name);
    return names;
}

// The other files of a Potree folder, whose "metadata.json" is the asset.
std::vector<fs::path> PotreeNames(const fs::path& file) {
    // Any .json asset reaches this reader, so other file names must yield nothing.
    if (file.filename() != "metadata.json") return {};
    return {file.parent_path() / "hierarchy.bin", file.parent_path() / "octree.bin"};
}

// A shapefile's index and attributes (always needed), its projection and code page (when
// there).
std::vector<fs::path> ShapefileNames(const fs::path& file) {
    std::vector<fs::path> names;
    std::error_code error;
    for (const char* extension : {".shx", ".dbf", ".prj", ".cpg"}) {
        fs::path lower = file;
        lower.replace_extension(extension);
        fs::path upper = file;
        std::string capitals = extension;
        for (char& c : capitals) c = char(std::toupper(static_cast<unsigned char>(c)));
        upper.replace_extension(capitals);
        const bool optional =
                std::strcmp(extension, ".prj") == 0 || std::strcmp(extension, ".cpg") == 0;
        // The lower-case name wins when both exist. A missing .shx or .dbf is still listed, so
        // that Find can report it as not found: "roads.shp" with only "roads.SHX" beside it gives
        // "roads.SHX" and "roads.dbf".
        if (fs::exists(lower, error)) {
            names.push_back(lower);
        } else if (fs::exists(upper, error)) {
            names.push_back(upper);
        } else if (!optional) {
            names.push_back(lower);
        }
    }
    return names;
}

// ---- the names kept per file --------------------------------------------------------------

struct KeptNames {
    // Time and size of the file as they were just before it was read; the names hold only while
    // both still match.
    fs::file_time_type time;
    std::uintmax_t size = 0;
    std::vector<fs::path> names;
};

// Returns the kept names when the file is unchanged, else calls `read` and keeps its result, an
// empty one included. The statics belong to each instantiation, and each lambda has its own type,
// so every call site has its own lock and map. `key` must carry whatever else the names depend on
// besides the file.
template <class Read>
std::vector<fs::path> NamesOf(const fs::path& file, const std::string& key, Read read) {
    static std::mutex lock;
    static std::unordered_map<std::string, KeptNames> kept;
    std::error_code error;
    // Taken before the read: if the file changes during it, the stored stamp is the old one and
    // the next call reads again.
    const auto time = fs::last_write_time(file, error);
    if (error) return {};
    const auto size = fs::file_size(file, error);
    if (error) return {};
    const std::string id = key + '\n' + file.string();
    {
        // The lock is dropped before `read`, so a slow parse does not hold up other lookups. Two
        // threads may then read the same file, and the later result replaces the earlier.
        std::lock_guard guard(lock);
        const auto it = kept.find(id);
        if (it != kept.end() && it->second.time == time && it->second.size == size) {
            return it->second.names;
        }
    }
    std::vector<fs::path> names = read();
    std::lock_guard guard(lock);
    kept[id] = {time, size, names};
    return names;
}

} // namespace

std::vector<AssetCompanion> AssetCompanionFiles::Find(const fs::path& file) {
    std::vector<AssetCompanion> found;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return found;
    const fs::path folder = file.parent_path().lexically_normal();
    // Starting with the asset itself keeps a file that names itself out of the list.
    std::set<fs::path> seen{file.lexically_normal()};
    // Returns null for a path already listed. Otherwise the pointer leads into `found` and holds
    // only until the next call, which may move the elements.
    auto add = [&](const fs::path& named, const fs::path& namedBy) -> const AssetCompanion* {
        const fs::path path = named.lexically_normal();
        if (!seen.insert(path).second) return nullptr;
        AssetCompanion companion;
        companion.path = path;
        const fs::path relative = path.lexically_relative(folder);
        // Set only for files in or below the asset's folder: with folder "/p/m", "/p/m/tex/a.png"
        // gives "tex/a.png", while "/p/lib/a.png" would start with ".." and is left unset.
        if (!relative.empty() && *relative.begin() != "..") companion.relative = relative;
        companion.namedBy = namedBy;
        // A missing file stays in the list with `found` false.
        companion.found = fs::is_regular_file(path, error);
        found.push_back(std::move(companion));
        return &found.back();
    };

    const std::string extension = AssetFileExtension(file);
    std::vector<fs::path> names;
    if (extension == "gltf" || extension == "glb") {
        names = NamesOf(file, "gltf", [&] { return GltfNames(file); });
    } else if (extension == "obj") {
        names = NamesOf(file, "obj", [&] { return ObjNames(file); });
    } else if (extension == "dae") {
        names = NamesOf(file, "dae", [&] { return ColladaNames(file); });
    } else if (extension == "fbx" || extension == "3ds") {
        names = NamesOf(file, "assimp", [&] { return AssimpNames(file); });
    } else if (extension == "json") {
        names = PotreeNames(file);
    } else if (extension == "shp") {
        // Asked anew on each call, because side files can come and go while the .shp keeps its
        // time and size.
        names = ShapefileNames(file);
    }
    for (const fs::path& name : names) {
        const AssetCompanion* companion = add(name, file);
        // The maps of an OBJ model's material files, which its loader looks for next to it.
        if (companion && companion->found && extension == "obj") {
            // Copied because the add calls below may reallocate `found` and leave `companion`
            // dangling.
            const fs::path mtl = companion->path;
            // The model's folder is part of the key since the map paths are built from it: one
            // material file shared by models in two folders gives two different lists.
            for (const fs::path& map : NamesOf(mtl, "mtl " + file.parent_path().string(),
                                               [&] { return MtlNames(mtl, file.parent_path()); })) {
                add(map, mtl);
            }
        }
    }
    return found;
}

} // namespace Tarn::Studio::IntegrationUI
