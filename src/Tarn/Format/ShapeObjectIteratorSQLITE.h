#pragma once

#include <memory>

#include "Tarn/Format/ShapeObjectIterator.h"

namespace Tarn::Format {

/**
 * The reader of a SQLite shape table (".sqlite"): the table named after the file's stem (the
 * name without folders and without its last extension), whose column GEOMETRY holds one WKB
 * geometry per row (as GDAL writes it). One asset; the shape type comes from the first row
 * (point 1, line 3, polygon 5, their multi-part forms alike; 11, 13, 15 with z), the bounds from
 * every coordinate of every row. Rows without a geometry give no record.
 *
 * The database is opened read-only and the table name enters the SQL only as a quoted
 * identifier. A missing table or database is a failed reader (logged) without objects.
 */
class ShapeObjectIteratorSQLITE final : public ShapeObjectIterator {
public:
    explicit ShapeObjectIteratorSQLITE(const std::string& path);
    ~ShapeObjectIteratorSQLITE() override;

    bool failed() const;

    int assetCount() const override { return 1; }
    int shapeType() const override;
    int objectCount() const override;
    const double* boundsMin() const override;
    const double* boundsMax() const override;
    tagSHPObject* readObject(int index) override;
    void releaseObject(tagSHPObject* object) override;
    /// For the SRID the table's GEOMETRY column is registered with in the database's
    /// "geometry_columns" table (positive SRIDs only): "auth_name:auth_srid" of its row in
    /// "spatial_ref_sys" when the row names both, else its "srtext", else "EPSG:n"; empty
    /// without an SRID.
    std::string crsDefinition() const override;
    /// The "srtext" of that row in "spatial_ref_sys", or empty.
    std::string crsWkt() const override;

    /// The SQL text of a quoted identifier: in double quotes, inner double quotes doubled.
    static std::string quoteIdentifier(const std::string& name);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace Tarn::Format
