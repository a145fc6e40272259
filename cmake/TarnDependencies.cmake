# Every third-party library comes from Debian's packages (scripts/setup installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
# Debian's libfmt is built with GCC, and clang mangles some of its symbols differently: a clang
# build compiles fmt into its users instead of linking the library.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(TARN_FMT fmt::fmt-header-only)
else()
    set(TARN_FMT fmt::fmt)
endif()
find_package(nlohmann_json 3.11 REQUIRED)
find_package(simdjson REQUIRED CONFIG)
find_package(tsl-robin-map REQUIRED)
find_package(tsl-ordered-map REQUIRED)
find_package(ZLIB REQUIRED)
# Decoders of images from outside the program.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(filament REQUIRED)
find_package(SDL2 REQUIRED)
find_package(PROJ REQUIRED CONFIG)
find_package(GEOS REQUIRED CONFIG)
find_package(SQLite3 REQUIRED)
find_package(HDF5 REQUIRED COMPONENTS C)
find_package(Freetype REQUIRED)
find_package(tinyxml2 REQUIRED)
find_package(assimp REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

# Dear ImGui 1.86 is a static library with the stb it was built against.
if(NOT TARGET Tarn::imgui)
    add_library(Tarn::imgui INTERFACE IMPORTED)
    set_target_properties(Tarn::imgui PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "/usr/include/imgui"
        INTERFACE_LINK_LIBRARIES "/usr/lib/x86_64-linux-gnu/libimgui.a;stb;Freetype::Freetype")
endif()

# shapelib ships no CMake or pkg-config description.
if(NOT TARGET Tarn::shp)
    find_path(TARN_SHAPELIB_INCLUDE shapefil.h REQUIRED)
    find_library(TARN_SHAPELIB shp REQUIRED)
    add_library(Tarn::shp INTERFACE IMPORTED)
    set_target_properties(Tarn::shp PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${TARN_SHAPELIB_INCLUDE}"
        INTERFACE_LINK_LIBRARIES "${TARN_SHAPELIB}")
endif()

# Icon sets from the npm registry, pinned and installed into the checkout's .tools folder by
# scripts/setup: Remix Icon (the editor's icon font), Material Symbols (meanings Remix lacks) and
# Maki (the default POI atlas). The atlases are drawn from their SVG files at build time.
set(TARN_NPM_MODULES "${PROJECT_SOURCE_DIR}/.tools/node_modules")
set(TARN_ICONS_REMIX "${TARN_NPM_MODULES}/remixicon/icons")
set(TARN_ICONS_MATERIAL "${TARN_NPM_MODULES}/@material-symbols/svg-400/outlined")
set(TARN_ICONS_MAKI "${TARN_NPM_MODULES}/@mapbox/maki/icons")
# The OpenStreetMap tagging schema, the source of the POI category tables (made into the folder
# below at build time; the default POI atlas draws the categories' pictures from them too).
set(TARN_OSM_SCHEMA "${TARN_NPM_MODULES}/@openstreetmap/id-tagging-schema/dist")
set(TARN_POI_CATEGORY_DIR "${CMAKE_BINARY_DIR}/poi_categories")
foreach(probe "${TARN_ICONS_REMIX}/System/add-line.svg" "${TARN_ICONS_MATERIAL}/join.svg"
              "${TARN_ICONS_MAKI}/restaurant.svg" "${TARN_OSM_SCHEMA}/presets.json")
    if(NOT EXISTS "${probe}")
        message(FATAL_ERROR "The npm packages are missing (no ${probe}): run scripts/setup, which "
                            "installs the pinned remixicon, @material-symbols/svg-400, "
                            "@mapbox/maki and @openstreetmap/id-tagging-schema packages into "
                            "${PROJECT_SOURCE_DIR}/.tools")
    endif()
endforeach()
