// Makes the default POI atlas of the program from the project's own icons: every element of
// the style set whose icon "<name>_<code>.svg" is in the icon folder becomes an icon, packed by
// the POI atlas builder (vector icons of 128 pixels, map icons of 64) and saved with its
// companion files.
//
//     tarn_make_poi_atlas <style set> <icon folder> <output>

#include "Tarn/Carto/POIAtlasBuilder.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tarn_make_poi_atlas <style set> <icon folder> <output>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    const nlohmann::json styles = nlohmann::json::parse(in, nullptr, false);
    if (styles.is_discarded() || !styles.contains("styles") || !styles["styles"].is_array()) {
        std::fprintf(stderr, "tarn_make_poi_atlas: cannot read the style set %s\n", argv[1]);
        return 1;
    }
    Tarn::Carto::POIAtlas::Builder builder;
    builder.setVectorIconSize(128).setMapIconSize(64);
    int icons = 0;
    for (const nlohmann::json& element : styles["styles"]) {
        const std::int32_t code = Tarn::Carto::ReadPOIStyleCode(element);
        const std::string name = element.at("name").get<std::string>();
        const std::string path =
                std::string(argv[2]) + "/" + name + "_" + std::to_string(code) + ".svg";
        if (!std::filesystem::exists(path)) {
            std::fprintf(stderr, "tarn_make_poi_atlas: no icon %s\n", path.c_str());
            return 1;
        }
        Tarn::Carto::POIStyle style = Tarn::Carto::POIStyle::ElementDefaults();
        Tarn::Carto::ReadPOIStyle(element, style);
        builder.addIcon(name, code, style, path.c_str());
        ++icons;
    }
    if (!builder.save(argv[3])) {
        std::fprintf(stderr, "tarn_make_poi_atlas: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("%s: %d icons\n", argv[3], icons);
    return 0;
}
