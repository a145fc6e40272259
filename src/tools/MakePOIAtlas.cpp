// Makes the default POI atlas of the program from map icon sets: every element of the style set
// becomes an icon, drawn from the picture the picture table gives its name (a Maki icon, or an
// outlined Material Symbol), packed by the POI atlas builder (vector icons of 128 pixels, map
// icons of 64) and saved with its companion files. A name without a picture, or a picture that
// is missing, fails the build.
//
// The icon sets draw their pictures to the edges of their view boxes, but a map icon is a disc
// badge: each picture is set into a document of its own with a 64 x 64 view box (kept in
// "<output>.pictures/"), scaled so that its farthest point stays well inside the disc's
// outline, which also keeps the distance field clear of the cell's edges.
//
//     tarn_make_poi_atlas <style set> <picture table> <Maki folder> <Material Symbols folder>
//                         <output> [<category table> <category tags>]
//
// With the POI category tables (the English categories and their tags, made from the OpenStreetMap
// tagging schema), every display code of a category that the style set has no icon of gets the Maki
// picture its preset names (in the style of the set's "Etc"), so that a POI of any category shows
// the picture OpenStreetMap editors show for it; a preset with no Maki picture keeps the fallback.

#include "Tarn/Carto/POIAtlasBuilder.h"
#include "Tarn/Carto/SvgShape.h"

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The documents the builder takes: a 64 x 64 view box, drawn 64 pixels wide as a map icon and
// 128 wide as a distance-field icon.
constexpr double kView = 64.0;
// The map-icon packer draws a picture 1.1 times its cell with the outer 5 % cut off, so a length
// of the view box is 1.1 map-icon pixels and the middle stays the middle.
constexpr double kRasterScale = 1.1;
// Pixels left between the picture and the inner edge of the badge's outline.
constexpr double kGapToOutline = 4.8;

// The radius, in lengths of the view box, that a picture may reach on the badge of a 64-pixel
// map icon: the builder's disc of radius 32 - (t / 2 + 1), stroked t wide (1 when t is 0).
double PictureRadius(double outlineThickness) {
    const double stroke = outlineThickness > 0.0 ? outlineThickness : 1.0;
    const double inner = kView / 2.0 - (outlineThickness * 0.5 + 1.0) - stroke * 0.5;
    return (inner - kGapToOutline) / kRasterScale;
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

// Writes the picture set into a 64 x 64 document, centred, so that its farthest point lies
// `radius` from the middle; a picture that keeps away from its view box's corners is not made
// larger than its view box as wide as that circle. False when the picture does not read.
bool InsetPicture(const std::string& from, const std::string& to, double radius) {
    Tarn::Carto::SvgShape shape;
    tinyxml2::XMLDocument picture;
    if (!shape.load(from) || picture.LoadFile(from.c_str()) != tinyxml2::XML_SUCCESS ||
        picture.RootElement() == nullptr) {
        return false;
    }
    // How far the picture reaches from the middle of its view box, in view box sides.
    const double cx = shape.viewX() + shape.viewWidth() / 2.0;
    const double cy = shape.viewY() + shape.viewHeight() / 2.0;
    const double side = std::max(shape.viewWidth(), shape.viewHeight());
    double reach = 0.5;
    for (const Tarn::Carto::SvgShape::Contour& contour : shape.contours()) {
        for (const Tarn::Carto::SvgShape::Point& p : contour)
            reach = std::max(reach, std::hypot(p.x - cx, p.y - cy) / side);
    }
    const double size = radius / reach;
    tinyxml2::XMLElement* root = picture.RootElement();
    root->SetAttribute("x", Number((kView - size) / 2.0).c_str());
    root->SetAttribute("y", Number((kView - size) / 2.0).c_str());
    root->SetAttribute("width", Number(size).c_str());
    root->SetAttribute("height", Number(size).c_str());
    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* svg = out.NewElement("svg");
    svg->SetAttribute("xmlns", "http://www.w3.org/2000/svg");
    svg->SetAttribute("viewBox", "0 0 64 64");
    svg->SetAttribute("width", "64");
    svg->SetAttribute("height", "64");
    svg->InsertEndChild(root->DeepClone(&out));
    out.InsertEndChild(svg);
    return out.SaveFile(to.c_str(), true) == tinyxml2::XML_SUCCESS;
}

// The lines of a table of the category tables (a header, CR LF line ends), split at ','.
std::vector<std::vector<std::string>> CategoryRows(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header || line.empty() || line[0] == '#') {
            header = false;
            continue;
        }
        std::vector<std::string> fields;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = line.find(',', start);
            fields.push_back(
                    line.substr(start, comma == std::string::npos ? comma : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

// An icon name of letters and digits from a category's English name ("First Aid Kit" gives
// "FirstAidKit"), as the style set names its icons.
std::string IconName(const std::string& english) {
    std::string name;
    bool upper = true;
    for (unsigned char c : english) {
        if (std::isalnum(c) && c < 0x80) {
            name.push_back(upper ? char(std::toupper(c)) : char(c));
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

// A category icon to add: its display code, name and Maki picture.
struct CategoryIcon {
    std::int32_t code;
    std::string name;
    std::string picture;
};

// The display codes of the categories with the Maki picture of the category that has that number
// (the parent preset of the categories that show it), skipping codes the style set has. A name
// another icon has already is followed by the code, so that every name finds its own icon.
bool CategoryIcons(const char* categories, const char* tags, const std::string& maki,
                   const std::set<std::int32_t>& styled, std::set<std::string>& taken,
                   std::vector<CategoryIcon>& icons) {
    std::map<std::int32_t, std::string> names, pictures;
    std::set<std::int32_t> shown;
    const auto categoryRows = CategoryRows(categories);
    const auto tagRows = CategoryRows(tags);
    if (categoryRows.empty() || tagRows.empty()) return false;
    for (const auto& row : categoryRows) {
        if (row.size() != 8 || row[4].empty()) continue; // group lines
        const std::int32_t ncode = std::stoi(row[0]);
        names[ncode] = !row[3].empty() ? row[3] : !row[2].empty() ? row[2] : row[1];
        shown.insert(std::stoi(row[4]));
    }
    for (const auto& row : tagRows) {
        if (row.size() != 4 || row[2].rfind("maki-", 0) != 0) continue;
        const std::string file = maki + "/" + row[2].substr(5) + ".svg";
        if (std::filesystem::exists(file)) pictures[std::stoi(row[0])] = file;
    }
    for (const std::int32_t code : shown) {
        const auto picture = pictures.find(code);
        if (styled.count(code) || picture == pictures.end() || !names.count(code)) continue;
        std::string name = IconName(names[code]);
        if (!taken.insert(name).second) {
            name += std::to_string(code);
            taken.insert(name);
        }
        icons.push_back({code, name, picture->second});
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 8) {
        std::fprintf(stderr, "usage: tarn_make_poi_atlas <style set> <picture table> <Maki folder> "
                             "<Material Symbols folder> <output> [<category table> <category "
                             "tags>]\n");
        return 2;
    }
    const char* output = argv[5];
    std::map<std::string, std::string> pictures;
    {
        std::ifstream table(argv[2]);
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream words(line);
            std::string name, picture;
            if (line.empty() || line[0] == '#' || !(words >> name >> picture)) continue;
            const std::size_t slash = picture.find('/');
            const std::string set = picture.substr(0, slash);
            const std::string file = slash == std::string::npos ? "" : picture.substr(slash + 1);
            if (set == "maki") {
                pictures[name] = std::string(argv[3]) + "/" + file + ".svg";
            } else if (set == "material") {
                pictures[name] = std::string(argv[4]) + "/" + file + ".svg";
            } else {
                std::fprintf(stderr, "tarn_make_poi_atlas: unknown icon set in \"%s\"\n",
                             line.c_str());
                return 1;
            }
        }
    }
    std::ifstream in(argv[1]);
    const nlohmann::json styles = nlohmann::json::parse(in, nullptr, false);
    if (styles.is_discarded() || !styles.contains("styles") || !styles["styles"].is_array()) {
        std::fprintf(stderr, "tarn_make_poi_atlas: cannot read the style set %s\n", argv[1]);
        return 1;
    }
    const std::string insets = std::string(output) + ".pictures";
    std::error_code made;
    std::filesystem::create_directories(insets, made);
    Tarn::Carto::POIAtlas::Builder builder;
    builder.setVectorIconSize(128).setMapIconSize(64);
    int icons = 0;
    std::set<std::int32_t> styled;
    std::set<std::string> taken;
    Tarn::Carto::POIStyle fallback = Tarn::Carto::POIStyle::ElementDefaults();
    bool fallbackRead = false;
    for (const nlohmann::json& element : styles["styles"]) {
        styled.insert(Tarn::Carto::ReadPOIStyleCode(element));
        taken.insert(element.value("name", ""));
        if (!fallbackRead && element.value("name", "") == "Etc") {
            Tarn::Carto::ReadPOIStyle(element, fallback);
            fallbackRead = true;
        }
    }
    for (const nlohmann::json& element : styles["styles"]) {
        const std::int32_t code = Tarn::Carto::ReadPOIStyleCode(element);
        const std::string name = element.at("name").get<std::string>();
        const auto picture = pictures.find(name);
        if (picture == pictures.end() || !std::filesystem::exists(picture->second)) {
            std::fprintf(stderr, "tarn_make_poi_atlas: no picture for %s (%d)\n", name.c_str(),
                         int(code));
            return 1;
        }
        Tarn::Carto::POIStyle style = Tarn::Carto::POIStyle::ElementDefaults();
        Tarn::Carto::ReadPOIStyle(element, style);
        const std::string path = insets + "/" + std::to_string(code) + ".svg";
        if (!InsetPicture(picture->second, path, PictureRadius(style.panelOutlineThickness))) {
            std::fprintf(stderr, "tarn_make_poi_atlas: cannot set %s into a badge (%s)\n",
                         picture->second.c_str(), path.c_str());
            return 1;
        }
        builder.addIcon(name, code, style, path.c_str());
        ++icons;
    }
    if (argc == 8) {
        std::vector<CategoryIcon> categoryIcons;
        if (!CategoryIcons(argv[6], argv[7], argv[3], styled, taken, categoryIcons)) {
            std::fprintf(stderr, "tarn_make_poi_atlas: cannot read the category tables %s, %s\n",
                         argv[6], argv[7]);
            return 1;
        }
        for (const CategoryIcon& icon : categoryIcons) {
            const std::string path = insets + "/" + std::to_string(icon.code) + ".svg";
            if (!InsetPicture(icon.picture, path, PictureRadius(fallback.panelOutlineThickness))) {
                std::fprintf(stderr, "tarn_make_poi_atlas: cannot set %s into a badge (%s)\n",
                             icon.picture.c_str(), path.c_str());
                return 1;
            }
            builder.addIcon(icon.name, icon.code, fallback, path.c_str());
            ++icons;
        }
    }
    if (!builder.save(output)) {
        std::fprintf(stderr, "tarn_make_poi_atlas: cannot write %s\n", output);
        return 1;
    }
    std::printf("%s: %d icons\n", output, icons);
    return 0;
}
