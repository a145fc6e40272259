#pragma once

#include <memory>
#include <string>

// shapelib's shape record (SHPObject of shapefil.h), which every reader hands out.
struct tagSHPObject;

namespace Tarn::Format {

/**
 * A reader of one shape file: one or more assets, each a list of shape records of one shapefile
 * shape type (1 point, 3 line, 5 polygon; 11, 13, 15 with z) with its bounds. The base class is
 * the reader of nothing: every query answers 0 or null.
 *
 * Records stay valid until they are released or the next record is read (readers reuse their
 * storage). Main thread only; a reader lives for one load.
 */
class ShapeObjectIterator {
public:
    virtual ~ShapeObjectIterator() = default;

    /// Makes an asset current (readers of one asset ignore it).
    virtual void selectAsset(int asset) {}
    virtual int assetCount() const { return 0; }
    /// The shape type of the current asset.
    virtual int shapeType() const { return 0; }
    virtual int objectCount() const { return 0; }
    /// x, y, z of the current asset's bounds, or null.
    virtual const double* boundsMin() const { return nullptr; }
    virtual const double* boundsMax() const { return nullptr; }
    /// The record of an object of the current asset, or null (no such object, unreadable, or
    /// of another shape type than its asset).
    virtual tagSHPObject* readObject(int index) { return nullptr; }
    virtual void releaseObject(tagSHPObject* object) {}
    /// Ends the reading of the current asset (readers free their scratch storage).
    virtual void finish() {}
    /// The coordinate system the file names for its coordinates, as PROJ takes it (the WKT of a
    /// shapefile's ".prj"; for a SQLite table the authority and code its SRID is recorded with in
    /// "spatial_ref_sys", "ESRI:102003", or "EPSG:n" when the database records nothing more),
    /// or empty when the file names none. HDF5 shape mirrors store no system.
    virtual std::string crsDefinition() const { return {}; }
    /// The WKT the file stores for that system beside its name (a SQLite table's "srtext"), which
    /// describes it when PROJ does not know the name (a system of the file's own); or empty.
    virtual std::string crsWkt() const { return {}; }

    /// Which reader a path gets, decided by its file name (the folders do not count): a name
    /// containing ".shp" a shapefile, else ".h5" (also ".h5shp") an HDF5 shape file, else
    /// ".sqlite" a SQLite shape table; anything else none.
    enum class Kind { None, SHP, HDF, SQLITE };
    static Kind kindOf(const std::string& path);

    /// The reader for the path by `kindOf`; a reader of nothing for a path of no kind. A file
    /// that cannot be opened gives a reader without assets or objects (and a log line).
    static std::unique_ptr<ShapeObjectIterator> open(const std::string& path);
};

} // namespace Tarn::Format
