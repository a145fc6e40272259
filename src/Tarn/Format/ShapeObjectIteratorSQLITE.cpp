#include "Tarn/Format/ShapeObjectIteratorSQLITE.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <geos_c.h>
#include <shapefil.h>
#include <sqlite3.h>

#include "Tarn/Core/Logger.h"

namespace Tarn::Format {

namespace {

struct Coordinate {
    double x, y, z;
};

// Every coordinate of a geometry, all parts and rings together, in order. A z the geometry does
// not carry counts as 0. With `starts`, the index in `out` where each line or ring begins is
// appended to it (points are no parts).
bool collectCoordinates(GEOSContextHandle_t context, const GEOSGeometry* geometry,
                        std::vector<Coordinate>& out, std::vector<int>* starts = nullptr) {
    const int type = GEOSGeomTypeId_r(context, geometry);
    switch (type) {
    case GEOS_POINT:
    case GEOS_LINESTRING:
    case GEOS_LINEARRING: {
        if (GEOSisEmpty_r(context, geometry) == 1) return true;
        const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(context, geometry);
        unsigned int size = 0;
        if (sequence == nullptr || GEOSCoordSeq_getSize_r(context, sequence, &size) == 0) {
            return false;
        }
        if (starts != nullptr && GEOSGeomTypeId_r(context, geometry) != GEOS_POINT && size > 0) {
            starts->push_back(static_cast<int>(out.size()));
        }
        for (unsigned int i = 0; i < size; ++i) {
            Coordinate c{};
            if (GEOSCoordSeq_getXYZ_r(context, sequence, i, &c.x, &c.y, &c.z) == 0) return false;
            if (std::isnan(c.z)) c.z = 0.0;
            out.push_back(c);
        }
        return true;
    }
    case GEOS_POLYGON: {
        if (GEOSisEmpty_r(context, geometry) == 1) return true;
        const GEOSGeometry* shell = GEOSGetExteriorRing_r(context, geometry);
        if (shell == nullptr || !collectCoordinates(context, shell, out, starts)) return false;
        const int holes = GEOSGetNumInteriorRings_r(context, geometry);
        for (int i = 0; i < holes; ++i) {
            const GEOSGeometry* hole = GEOSGetInteriorRingN_r(context, geometry, i);
            if (hole == nullptr || !collectCoordinates(context, hole, out, starts)) return false;
        }
        return true;
    }
    case GEOS_MULTIPOINT:
    case GEOS_MULTILINESTRING:
    case GEOS_MULTIPOLYGON:
    case GEOS_GEOMETRYCOLLECTION: {
        const int count = GEOSGetNumGeometries_r(context, geometry);
        for (int i = 0; i < count; ++i) {
            const GEOSGeometry* part = GEOSGetGeometryN_r(context, geometry, i);
            if (part == nullptr || !collectCoordinates(context, part, out, starts)) return false;
        }
        return true;
    }
    default: return false;
    }
}

// The shapefile type of a geometry: point 1, line 3, polygon 5, their multi-part forms alike
// (a shapefile holds several parts in one record of those types), 10 more with z; else 0.
int shapeTypeOf(GEOSContextHandle_t context, const GEOSGeometry* geometry) {
    int base = 0;
    switch (GEOSGeomTypeId_r(context, geometry)) {
    case GEOS_POINT: base = SHPT_POINT; break;
    case GEOS_LINESTRING:
    case GEOS_MULTILINESTRING: base = SHPT_ARC; break;
    case GEOS_POLYGON:
    case GEOS_MULTIPOLYGON: base = SHPT_POLYGON; break;
    default: return 0;
    }
    return GEOSHasZ_r(context, geometry) == 1 ? base + 10 : base;
}

bool drawable(int type) {
    return type == SHPT_POINT || type == SHPT_ARC || type == SHPT_POLYGON || type == SHPT_POINTZ ||
           type == SHPT_ARCZ || type == SHPT_POLYGONZ;
}

} // namespace

struct ShapeObjectIteratorSQLITE::Impl {
    sqlite3* database = nullptr;        // owned
    sqlite3_stmt* statement = nullptr;  // owned: the rows of GEOMETRY
    GEOSContextHandle_t geos = nullptr; // owned
    GEOSWKBReader* reader = nullptr;    // owned
    GEOSGeometry* geometry = nullptr;   // owned: the current row's geometry, or null
    bool failed = false;
    bool unreadable = false; // the current row has bytes that are not WKB
    bool spatiaLite = false; // ... and they look like a SpatiaLite geometry blob
    int rowCount = 0;
    int srid = 0;          // registered in "geometry_columns", 0 when not
    std::string authority; // "auth_name:auth_srid" of the SRID in "spatial_ref_sys", or empty
    std::string srtext;    // its WKT there, or empty
    int row = -1;          // the row the statement stands on
    int type = 0;
    double min[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::max()};
    double max[3] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                     std::numeric_limits<double>::lowest()};

    // The cached record and its arrays.
    bool cached = false;
    int cachedIndex = -1;
    SHPObject record{};
    std::vector<double> x, y, z, m;
    std::vector<int> partStarts, partTypes;
    std::vector<Coordinate> scratch;

    ~Impl() {
        if (geometry != nullptr) GEOSGeom_destroy_r(geos, geometry);
        if (reader != nullptr) GEOSWKBReader_destroy_r(geos, reader);
        if (geos != nullptr) GEOS_finish_r(geos);
        sqlite3_finalize(statement);
        sqlite3_close(database);
    }

    void fail(const char* what, const std::string& detail) {
        Logger::Instance().Log(LogLevel::Warning,
                               "ShapeObjectIteratorSQLITE::ShapeObjectIteratorSQLITE() -> {} : {}",
                               what, detail);
        failed = true;
    }

    // Parses the statement's current row into `geometry` (null for a row without geometry).
    void parseRow() {
        if (geometry != nullptr) {
            GEOSGeom_destroy_r(geos, geometry);
            geometry = nullptr;
        }
        const void* blob = sqlite3_column_blob(statement, 0);
        const int bytes = sqlite3_column_bytes(statement, 0);
        unreadable = false;
        if (blob == nullptr || bytes <= 0) return;
        const auto* data = static_cast<const unsigned char*>(blob);
        geometry = GEOSWKBReader_read_r(geos, reader, data, size_t(bytes));
        if (geometry == nullptr) {
            unreadable = true;
            // SpatiaLite's own blobs start with 0x00 and a byte-order mark, carry 0x7C after the
            // bounding rectangle and end with 0xFE.
            spatiaLite = bytes >= 44 && data[0] == 0x00 && (data[1] == 0x00 || data[1] == 0x01) &&
                         data[38] == 0x7C && data[bytes - 1] == 0xFE;
        }
    }

    // Puts the statement on row a: a reset when a lies behind, then steps.
    bool seek(int a) {
        if (a < 0) return false;
        if (a == row) return true;
        if (a < row) {
            sqlite3_reset(statement);
            row = -1;
        }
        while (row < a) {
            if (sqlite3_step(statement) != SQLITE_ROW) {
                sqlite3_reset(statement);
                row = -1;
                if (geometry != nullptr) GEOSGeom_destroy_r(geos, geometry);
                geometry = nullptr;
                return false;
            }
            ++row;
        }
        parseRow();
        return true;
    }
};

std::string ShapeObjectIteratorSQLITE::quoteIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    return quoted;
}

ShapeObjectIteratorSQLITE::ShapeObjectIteratorSQLITE(const std::string& path)
    : mImpl(std::make_unique<Impl>()) {
    Impl& d = *mImpl;
    // The table is named after the file's stem, which comes from outside: it enters the SQL as a
    // quoted identifier only (a table name cannot be a bound parameter).
    const std::string table = quoteIdentifier(std::filesystem::path(path).stem().string());
    if (sqlite3_open_v2(path.c_str(), &d.database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        d.fail("Couldn't open database", d.database != nullptr ? sqlite3_errmsg(d.database) : path);
        return;
    }
    sqlite3_stmt* count = nullptr;
    const std::string countSql = "select count(*) from " + table;
    if (sqlite3_prepare_v2(d.database, countSql.c_str(), -1, &count, nullptr) != SQLITE_OK ||
        sqlite3_step(count) != SQLITE_ROW) {
        d.fail(sqlite3_errmsg(d.database), path);
        sqlite3_finalize(count);
        return;
    }
    const sqlite3_int64 rows = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    d.rowCount = int(std::min<sqlite3_int64>(std::max<sqlite3_int64>(rows, 0),
                                             std::numeric_limits<int>::max()));
    const std::string select = "select GEOMETRY from " + table;
    if (sqlite3_prepare_v2(d.database, select.c_str(), -1, &d.statement, nullptr) != SQLITE_OK ||
        d.statement == nullptr) {
        d.fail("Couldn't open database", sqlite3_errmsg(d.database));
        return;
    }
    // The SRID the table is registered with (SpatiaLite and OGC layouts name the table and the
    // column in lower case); a database without the table has none.
    sqlite3_stmt* srid = nullptr;
    if (sqlite3_prepare_v2(d.database,
                           "select srid from geometry_columns where lower(f_table_name) = "
                           "lower(?1) and lower(f_geometry_column) = 'geometry'",
                           -1, &srid, nullptr) == SQLITE_OK) {
        const std::string stem = std::filesystem::path(path).stem().string();
        sqlite3_bind_text(srid, 1, stem.c_str(), int(stem.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(srid) == SQLITE_ROW) d.srid = sqlite3_column_int(srid, 0);
    }
    sqlite3_finalize(srid);
    // What the SRID stands for, as the database records it (GDAL and SpatiaLite write this
    // table; its own SRIDs, 50000 and up for systems without an authority, mean nothing else).
    sqlite3_stmt* system = nullptr;
    if (d.srid > 0 && sqlite3_prepare_v2(d.database,
                                         "select auth_name, auth_srid, srtext from "
                                         "spatial_ref_sys where srid = ?1",
                                         -1, &system, nullptr) == SQLITE_OK) {
        sqlite3_bind_int(system, 1, d.srid);
        if (sqlite3_step(system) == SQLITE_ROW) {
            const auto text = [system](int column) {
                const unsigned char* value = sqlite3_column_text(system, column);
                return value != nullptr ? std::string(reinterpret_cast<const char*>(value))
                                        : std::string();
            };
            const std::string name = text(0);
            const std::string code = text(1);
            if (!name.empty() && !code.empty() && code != "0") d.authority = name + ":" + code;
            d.srtext = text(2);
        }
    }
    sqlite3_finalize(system);
    d.geos = GEOS_init_r();
    d.reader = d.geos != nullptr ? GEOSWKBReader_create_r(d.geos) : nullptr;
    if (d.reader == nullptr) {
        d.fail("no WKB reader", path);
        return;
    }
    // The shape type from the first row; the bounds from every coordinate of every row.
    int unreadable = 0;
    bool spatiaLite = false;
    for (int a = 0; a < d.rowCount; ++a) {
        if (!d.seek(a)) break;
        if (d.unreadable) {
            ++unreadable;
            spatiaLite = spatiaLite || d.spatiaLite;
        }
        if (d.geometry == nullptr) continue;
        if (a == 0) d.type = shapeTypeOf(d.geos, d.geometry);
        d.scratch.clear();
        if (!collectCoordinates(d.geos, d.geometry, d.scratch)) continue;
        for (const Coordinate& c : d.scratch) {
            const double v[3] = {c.x, c.y, c.z};
            for (int k = 0; k < 3; ++k) {
                d.min[k] = std::min(d.min[k], v[k]);
                d.max[k] = std::max(d.max[k], v[k]);
            }
        }
    }
    // Rows that cannot be read are left out of the layer; the user learns how many and why.
    if (unreadable > 0) {
        Logger::Instance().Log(
                LogLevel::Warning,
                "ShapeObjectIteratorSQLITE::ShapeObjectIteratorSQLITE() -> {} of {} geometries are "
                "not WKB{} : {}",
                unreadable, d.rowCount,
                spatiaLite ? " (SpatiaLite geometry blobs; export the table as WKB)" : "", path);
    }
}

ShapeObjectIteratorSQLITE::~ShapeObjectIteratorSQLITE() = default;

bool ShapeObjectIteratorSQLITE::failed() const { return mImpl->failed; }

std::string ShapeObjectIteratorSQLITE::crsDefinition() const {
    if (mImpl->srid <= 0) return {};
    if (!mImpl->authority.empty()) return mImpl->authority;
    return mImpl->srtext.empty() ? "EPSG:" + std::to_string(mImpl->srid) : mImpl->srtext;
}

std::string ShapeObjectIteratorSQLITE::crsWkt() const {
    return mImpl->srid > 0 ? mImpl->srtext : std::string();
}

int ShapeObjectIteratorSQLITE::shapeType() const { return mImpl->failed ? 0 : mImpl->type; }

int ShapeObjectIteratorSQLITE::objectCount() const { return mImpl->failed ? 0 : mImpl->rowCount; }

const double* ShapeObjectIteratorSQLITE::boundsMin() const {
    return mImpl->failed ? nullptr : mImpl->min;
}

const double* ShapeObjectIteratorSQLITE::boundsMax() const {
    return mImpl->failed ? nullptr : mImpl->max;
}

tagSHPObject* ShapeObjectIteratorSQLITE::readObject(int index) {
    Impl& d = *mImpl;
    if (d.failed || index < 0 || index >= d.rowCount) return nullptr;
    if (d.cached) {
        if (d.cachedIndex == index) return &d.record;
        releaseObject(&d.record);
    }
    if (!d.seek(index) || d.geometry == nullptr) return nullptr;
    d.scratch.clear();
    d.partStarts.clear();
    if (drawable(d.type) && !collectCoordinates(d.geos, d.geometry, d.scratch, &d.partStarts)) {
        return nullptr;
    }
    // Each line and ring is a part of the record, as a shapefile lists them.
    d.partTypes.assign(d.partStarts.size(), SHPP_RING);
    d.x.clear();
    d.y.clear();
    d.z.clear();
    d.m.assign(d.scratch.size(), 0.0);
    SHPObject& r = d.record;
    r = {};
    r.nSHPType = d.type;
    r.nShapeId = index;
    r.dfXMin = r.dfYMin = r.dfZMin = std::numeric_limits<double>::max();
    r.dfXMax = r.dfYMax = r.dfZMax = std::numeric_limits<double>::lowest();
    for (const Coordinate& c : d.scratch) {
        d.x.push_back(c.x);
        d.y.push_back(c.y);
        d.z.push_back(c.z);
        r.dfXMin = std::min(r.dfXMin, c.x);
        r.dfYMin = std::min(r.dfYMin, c.y);
        r.dfZMin = std::min(r.dfZMin, c.z);
        r.dfXMax = std::max(r.dfXMax, c.x);
        r.dfYMax = std::max(r.dfYMax, c.y);
        r.dfZMax = std::max(r.dfZMax, c.z);
    }
    r.nVertices = static_cast<int>(d.scratch.size());
    r.padfX = d.x.data();
    r.padfY = d.y.data();
    r.padfZ = d.z.data();
    r.padfM = d.m.data();
    r.nParts = static_cast<int>(d.partStarts.size());
    r.panPartStart = r.nParts > 0 ? d.partStarts.data() : nullptr;
    r.panPartType = r.nParts > 0 ? d.partTypes.data() : nullptr;
    d.cached = true;
    d.cachedIndex = index;
    return &r;
}

void ShapeObjectIteratorSQLITE::releaseObject(tagSHPObject* object) {
    if (object == &mImpl->record) {
        mImpl->cached = false;
        mImpl->cachedIndex = -1;
    }
}

} // namespace Tarn::Format
