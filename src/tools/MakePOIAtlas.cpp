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
//                         <output>

#include "Tarn/Carto/POIAtlasBuilder.h"
#include "Tarn/Carto/SvgShape.h"

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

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

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: tarn_make_poi_atlas <style set> <picture table> <Maki folder> "
                             "<Material Symbols folder> <output>\n");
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
    if (!builder.save(output)) {
        std::fprintf(stderr, "tarn_make_poi_atlas: cannot write %s\n", output);
        return 1;
    }
    std::printf("%s: %d icons\n", output, icons);
    return 0;
}
