#include "Tarn/Format/ShapeObjectIterator.h"

#include <filesystem>

#include "Tarn/Format/ShapeObjectIteratorHDF.h"
#include "Tarn/Format/ShapeObjectIteratorSHP.h"
#include "Tarn/Format/ShapeObjectIteratorSQLITE.h"

namespace Tarn::Format {

ShapeObjectIterator::Kind ShapeObjectIterator::kindOf(const std::string& path) {
    // The file name decides, searched for ".shp", then ".h5", then ".sqlite" anywhere in it; the
    // folders do not count (a folder "maps.shp.d" must not make a table a shapefile).
    const std::string name = std::filesystem::path(path).filename().string();
    if (name.find(".shp") != std::string::npos) return Kind::SHP;
    if (name.find(".h5") != std::string::npos) return Kind::HDF;
    if (name.find(".sqlite") != std::string::npos) return Kind::SQLITE;
    return Kind::None;
}

std::unique_ptr<ShapeObjectIterator> ShapeObjectIterator::open(const std::string& path) {
    switch (kindOf(path)) {
    case Kind::SHP: return std::make_unique<ShapeObjectIteratorSHP>(path);
    case Kind::HDF: return std::make_unique<ShapeObjectIteratorHDF>(path);
    case Kind::SQLITE: return std::make_unique<ShapeObjectIteratorSQLITE>(path);
    case Kind::None: break;
    }
    return std::make_unique<ShapeObjectIterator>();
}

} // namespace Tarn::Format
