// Makes the editor's icon font "::remixicon" from SVG icon sets: every entry of the icon table
// drawn from its SVG file as a signed distance field of one channel (48 pixels to the em, a
// distance range of 8 pixels), packed into one page and written as an atlas container.
//
//     tarn_make_icon_atlas <output> <Remix icons folder> <Material Symbols folder>
//
// The Remix folder holds the set's category folders; the Material Symbols folder holds the
// outlined symbols by name. An entry whose file is missing or draws nothing fails the build.

#include "Tarn/Carto/DistanceField.h"
#include "Tarn/Carto/SvgShape.h"
#include "Tarn/Core/AtlasData.h"
#include "Tarn/Core/IconTable.h"

#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kEmPixels = 48;
constexpr int kRange = 8;
constexpr int kPage = 1024;
// The icon box sits on the baseline like a capital with a slight descent.
constexpr float kDescent = 0.125f;

struct Cell {
    std::uint32_t codepoint = 0;
    int width = 0, height = 0;
    std::vector<std::uint8_t> field;
};

std::map<std::string, fs::path> IndexFolder(const fs::path& folder) {
    std::map<std::string, fs::path> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".svg")
            files.emplace(it->path().stem().string(), it->path());
    }
    return files;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <output> <Remix icons folder> <Material Symbols folder>\n",
                     argv[0]);
        return 2;
    }
    const std::string output = argv[1];
    const std::map<std::string, fs::path> remix = IndexFolder(argv[2]);
    const fs::path material = argv[3];

    std::size_t count = 0;
    const Tarn::IconTableEntry* table = Tarn::iconTable(count);
    std::vector<Cell> cells;
    int failures = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string picture = table[i].picture;
        const std::size_t slash = picture.find('/');
        const std::string set = picture.substr(0, slash);
        const std::string name = slash == std::string::npos ? "" : picture.substr(slash + 1);
        fs::path file;
        if (set == "remix") {
            const auto found = remix.find(name);
            if (found != remix.end()) file = found->second;
        } else if (set == "material") {
            file = material / (name + ".svg");
        }
        Tarn::Carto::SvgShape shape;
        if (file.empty() || !shape.load(file.string()) || shape.viewWidth() <= 0.0 ||
            shape.viewHeight() <= 0.0) {
            std::fprintf(stderr, "tarn_make_icon_atlas: U+%04X: no icon \"%s\"\n",
                         unsigned(table[i].codepoint), picture.c_str());
            ++failures;
            continue;
        }
        Cell cell;
        cell.codepoint = table[i].codepoint;
        cell.width = cell.height = kEmPixels;
        const std::vector<std::uint8_t> rgba = Tarn::Carto::DistanceField::Generate(
                shape, cell.width, cell.height, cell.width / shape.viewWidth(),
                cell.height / shape.viewHeight(), kRange);
        cell.field.resize(std::size_t(cell.width) * cell.height);
        for (std::size_t p = 0; p < cell.field.size(); ++p) cell.field[p] = rgba[p * 4 + 3];
        cells.push_back(std::move(cell));
    }
    if (failures > 0) return 1;

    // Two pixels between cells, so that filtering never reads a neighbour.
    std::vector<stbrp_rect> rects(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        rects[i].id = static_cast<int>(i);
        rects[i].w = static_cast<stbrp_coord>(cells[i].width + 2);
        rects[i].h = static_cast<stbrp_coord>(cells[i].height + 2);
    }
    std::vector<stbrp_node> nodes(kPage);
    stbrp_context context;
    stbrp_init_target(&context, kPage, kPage, nodes.data(), kPage);
    if (!stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()))) {
        std::fprintf(stderr, "tarn_make_icon_atlas: %zu icons do not fit %d x %d\n", cells.size(),
                     kPage, kPage);
        return 1;
    }
    int used = 0;
    for (const stbrp_rect& r : rects) used = std::max(used, int(r.y + r.h));
    const int height = std::max(1, used);

    Tarn::AtlasData atlas;
    atlas.metadataFormat = 1;
    atlas.metadata = "Tessary icon font";
    Tarn::AtlasData::Variant variant;
    variant.name = "::remixicon";
    variant.codepointType = 14;
    variant.imageType = Tarn::AtlasData::Psdf;
    variant.fontSize = static_cast<float>(kEmPixels);
    variant.distanceRange = static_cast<float>(kRange);
    variant.emSize = 1.0f;
    variant.ascender = 1.0f - kDescent;
    variant.descender = -kDescent;
    variant.lineHeight = 1.0f;
    variant.fallbackGlyph = '?';
    std::vector<std::uint8_t> page(std::size_t(kPage) * height, 0);
    for (const stbrp_rect& r : rects) {
        const Cell& cell = cells[static_cast<std::size_t>(r.id)];
        for (int y = 0; y < cell.height; ++y) {
            std::memcpy(&page[std::size_t(r.y + y) * kPage + r.x],
                        &cell.field[std::size_t(y) * cell.width], std::size_t(cell.width));
        }
        Tarn::AtlasData::Glyph g;
        g.codepoint = cell.codepoint;
        g.image = 0;
        g.advance[0] = 1.0f;
        g.planeBounds[0] = 0.0f;
        g.planeBounds[1] = -kDescent;
        g.planeBounds[2] = 1.0f;
        g.planeBounds[3] = 1.0f - kDescent;
        // Image bounds in pixels from the page's top row, as the built-in fonts keep them.
        g.imageBounds[0] = static_cast<float>(r.x);
        g.imageBounds[1] = static_cast<float>(r.y + cell.height);
        g.imageBounds[2] = static_cast<float>(r.x + cell.width);
        g.imageBounds[3] = static_cast<float>(r.y);
        variant.glyphs.push_back(g);
    }
    std::sort(variant.glyphs.begin(), variant.glyphs.end(),
              [](const auto& a, const auto& b) { return a.codepoint < b.codepoint; });
    atlas.variants.push_back(std::move(variant));
    Tarn::AtlasData::Image image;
    image.encoding = 8;
    image.width = kPage;
    image.height = static_cast<std::uint32_t>(height);
    image.channels = 1;
    image.pixelFormat = 8;
    image.imageType = Tarn::AtlasData::Psdf;
    image.orientation = 1;
    image.data = Tarn::AtlasData::EncodePage(page.data(), kPage, std::size_t(height), 1, 9);
    atlas.images.push_back(std::move(image));
    if (!atlas.writeFile(output)) {
        std::fprintf(stderr, "tarn_make_icon_atlas: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %zu icons\n", output.c_str(), cells.size());
    return 0;
}
