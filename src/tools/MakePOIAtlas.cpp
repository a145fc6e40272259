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
#include "Tarn/Carto/POIPictureInset.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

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
        if (!Tarn::Carto::POIPictureInset::write(picture->second, path,
                                                 style.panelOutlineThickness)) {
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
