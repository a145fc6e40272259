#include "Tarn/Format/ShapeObjectIterator.h"

#include <geos_c.h>
#include <gtest/gtest.h>
#include <shapefil.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ShapeH5Writer.h"
#include "Tarn/Format/Hdf5FileCheck.h"
#include "Tarn/Format/ShapeObjectIteratorHDF.h"
#include "Tarn/Format/ShapeObjectIteratorSHP.h"
#include "Tarn/Format/ShapeObjectIteratorSQLITE.h"
#include "Core/LogCapture.h"
#include "Tarn/Format/SimplifyPolyline.h"

namespace {

namespace fs = std::filesystem;
using Tarn::Format::ShapeObjectIterator;
using Kind = ShapeObjectIterator::Kind;

std::string fixture(const char* name) {
    return std::string(TESSARY_TEST_DATA_DIR) + "/Format/" + name;
}

// The answer of `ask` about a dataset of an HDF5 file, opened for the question and closed after
// it; a failed test (and false) when the file or the dataset does not open.
bool AskDataset(const std::string& path, const char* name, const std::function<bool(hid_t)>& ask) {
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t dataset = file >= 0 ? H5Dopen2(file, name, H5P_DEFAULT) : H5I_INVALID_HID;
    const bool answer = dataset >= 0 && ask(dataset);
    if (dataset < 0) ADD_FAILURE() << path << " " << name << " does not open";
    if (dataset >= 0) H5Dclose(dataset);
    if (file >= 0) H5Fclose(file);
    return answer;
}

// A fresh folder of the test's own, removed with it.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("tarn-format-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// What GDAL's own reader reports of a file: feature count and 2-D extent.
struct Summary {
    bool ok = false;
    long count = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

Summary ogrSummary(const std::string& path) {
    Summary s;
    const std::string command = "ogrinfo -ro -al -so '" + path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return s;
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    ::pclose(pipe);
    std::smatch m;
    const std::regex count(R"(Feature Count: (\d+))");
    const std::regex extent(R"(Extent: \(([-\d.]+), ([-\d.]+)\) - \(([-\d.]+), ([-\d.]+)\))");
    if (!std::regex_search(text, m, count)) return s;
    s.count = std::stol(m[1]);
    if (!std::regex_search(text, m, extent)) return s;
    s.minX = std::stod(m[1]);
    s.minY = std::stod(m[2]);
    s.maxX = std::stod(m[3]);
    s.maxY = std::stod(m[4]);
    s.ok = true;
    return s;
}

TEST(ShapeObjectIterator, ReaderIsChosenByTheFileName) {
    const std::pair<const char*, Kind> cases[] = {
            {"/maps/rooms.shp", Kind::SHP},
            {"/maps/rooms.shp.sqlite", Kind::SHP}, // ".shp" is looked for first
            {"/maps/rooms.h5shp", Kind::HDF},
            {"/maps/rooms.h5", Kind::HDF},
            {"/maps/rooms.sqlite", Kind::SQLITE},
            {"/maps/export.shp.d/rooms.sqlite", Kind::SQLITE}, // folders do not count
            {"/maps/rooms.geojson", Kind::None},
            {"", Kind::None},
    };
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ShapeObjectIterator::kindOf(path), kind);
    }
    // A path of no kind, or a file that cannot be opened, gives a reader of nothing.
    for (const char* path : {"/maps/rooms.geojson", "/no/such/rooms.shp", "/no/such/rooms.h5shp"}) {
        SCOPED_TRACE(path);
        const auto reader = ShapeObjectIterator::open(path);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->assetCount(), 0);
        EXPECT_EQ(reader->readObject(0), nullptr);
    }
}

// Files GDAL wrote, read back and compared with what GDAL itself reports of them.
TEST(ShapeObjectIterator, ReadsWhatGdalWrites) {
    struct Case {
        const char* file;
        int type;
        int objects;
        std::vector<int> vertices; // per object
        std::vector<int> parts;    // per object
        double minZ, maxZ;
    };
    const Case cases[] = {
            {"points.shp", SHPT_POINT, 3, {1, 1, 1}, {0, 0, 0}, 0, 0},
            {"points3d.shp", SHPT_POINTZ, 2, {1, 1}, {0, 0}, 5, 15},
            {"lines.shp", SHPT_ARC, 2, {3, 5}, {1, 2}, 0, 0},
            {"lines3d.shp", SHPT_ARCZ, 2, {3, 4}, {1, 2}, 1, 7},
            {"polygons.shp", SHPT_POLYGON, 2, {10, 9}, {2, 2}, 0, 0},
            {"polygons3d.shp", SHPT_POLYGONZ, 1, {5}, {1}, 3, 4},
            {"multipoints.shp", SHPT_MULTIPOINT, 1, {3}, {0}, 0, 0},
            {"points.sqlite", SHPT_POINT, 3, {1, 1, 1}, {0, 0, 0}, 0, 0},
            {"points3d.sqlite", SHPT_POINTZ, 2, {1, 1}, {0, 0}, 5, 15},
            {"lines.sqlite", SHPT_ARC, 2, {3, 5}, {1, 2}, 0, 0},
            {"lines3d.sqlite", SHPT_ARCZ, 2, {3, 4}, {1, 2}, 1, 7},
            {"polygons.sqlite", SHPT_POLYGON, 2, {10, 9}, {2, 2}, 0, 0},
            {"polygons3d.sqlite", SHPT_POLYGONZ, 1, {5}, {1}, 3, 4},
            {"multipoints.sqlite", 0, 1, {0}, {}, 0, 0},
    };
    const bool haveGdal = std::system("ogrinfo --version >/dev/null 2>&1") == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = fixture(c.file);
        const auto reader = ShapeObjectIterator::open(path);
        ASSERT_EQ(reader->assetCount(), 1);
        reader->selectAsset(0);
        EXPECT_EQ(reader->shapeType(), c.type);
        ASSERT_EQ(reader->objectCount(), c.objects);
        const double* lo = reader->boundsMin();
        const double* hi = reader->boundsMax();
        ASSERT_NE(lo, nullptr);
        ASSERT_NE(hi, nullptr);
        if (c.type != 0) {
            EXPECT_EQ(lo[2], c.minZ);
            EXPECT_EQ(hi[2], c.maxZ);
        }
        if (haveGdal) {
            const Summary gdal = ogrSummary(path);
            ASSERT_TRUE(gdal.ok);
            EXPECT_EQ(gdal.count, c.objects);
            EXPECT_NEAR(lo[0], gdal.minX, 1e-6);
            EXPECT_NEAR(lo[1], gdal.minY, 1e-6);
            EXPECT_NEAR(hi[0], gdal.maxX, 1e-6);
            EXPECT_NEAR(hi[1], gdal.maxY, 1e-6);
        }
        for (int i = 0; i < c.objects; ++i) {
            SHPObject* object = reader->readObject(i);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->nVertices, c.vertices[size_t(i)]);
            if (!c.parts.empty()) {
                EXPECT_EQ(object->nParts, c.parts[size_t(i)]);
            }
            reader->releaseObject(object);
        }
        EXPECT_EQ(reader->readObject(c.objects), nullptr);
    }

    // GDAL writes the outer ring of a shapefile polygon clockwise, the hole counter-clockwise,
    // and a multi-polygon as one record of several parts.
    const auto reader = ShapeObjectIterator::open(fixture("polygons.shp"));
    SHPObject* holed = reader->readObject(0);
    ASSERT_NE(holed, nullptr);
    ASSERT_EQ(holed->nParts, 2);
    const auto signedArea = [holed](int from, int to) {
        double twice = 0.0;
        for (int k = from; k + 1 < to; ++k) {
            twice += holed->padfX[k] * holed->padfY[k + 1] - holed->padfX[k + 1] * holed->padfY[k];
        }
        return twice / 2.0;
    };
    EXPECT_DOUBLE_EQ(signedArea(0, holed->panPartStart[1]), -100.0);
    EXPECT_DOUBLE_EQ(signedArea(holed->panPartStart[1], holed->nVertices), 9.0);
    reader->releaseObject(holed);
}

// A WKB blob of the geometry written as WKT.
std::vector<unsigned char> wkb(const char* wkt) {
    GEOSContextHandle_t context = GEOS_init_r();
    GEOSWKTReader* reader = GEOSWKTReader_create_r(context);
    GEOSGeometry* geometry = GEOSWKTReader_read_r(context, reader, wkt);
    GEOSWKBWriter* writer = GEOSWKBWriter_create_r(context);
    size_t size = 0;
    unsigned char* bytes = GEOSWKBWriter_write_r(context, writer, geometry, &size);
    std::vector<unsigned char> blob(bytes, bytes + size);
    GEOSFree_r(context, bytes);
    GEOSWKBWriter_destroy_r(context, writer);
    GEOSGeom_destroy_r(context, geometry);
    GEOSWKTReader_destroy_r(context, reader);
    GEOS_finish_r(context);
    return blob;
}

// A table named as the file's stem, with rows of WKB (null for a row without geometry).
void writeTable(const fs::path& path, const std::vector<const char*>& rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string table =
            Tarn::Format::ShapeObjectIteratorSQLITE::quoteIdentifier(path.stem().string());
    ASSERT_EQ(sqlite3_exec(db, ("create table " + table + " (id integer, GEOMETRY blob)").c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, ("insert into " + table + " values (?, ?)").c_str(), -1,
                                 &insert, nullptr),
              SQLITE_OK);
    for (size_t i = 0; i < rows.size(); ++i) {
        sqlite3_bind_int(insert, 1, int(i));
        std::vector<unsigned char> blob;
        if (rows[i] != nullptr) blob = wkb(rows[i]);
        if (blob.empty()) {
            sqlite3_bind_null(insert, 2);
        } else {
            sqlite3_bind_blob(insert, 2, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
        }
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

TEST(ShapeObjectIterator, SqliteTablesNamedFromOutsideStayIdentifiers) {
    TempDir dir;
    // A stem with quotes and SQL in it names a table; it never becomes SQL of its own.
    const fs::path odd = dir.path / R"(rooms" ; drop table "rooms.sqlite)";
    writeTable(odd, {"POINT (1 2)", nullptr, "POINT (-5 -7)"});
    {
        Tarn::Format::ShapeObjectIteratorSQLITE reader(odd.string());
        ASSERT_FALSE(reader.failed());
        EXPECT_EQ(reader.shapeType(), SHPT_POINT);
        EXPECT_EQ(reader.objectCount(), 3);
        EXPECT_EQ(reader.boundsMax()[0], 1.0); // negative coordinates elsewhere: true maxima
        EXPECT_EQ(reader.boundsMax()[1], 2.0);
        EXPECT_EQ(reader.boundsMin()[0], -5.0);
        ASSERT_NE(reader.readObject(0), nullptr);
        // A row without geometry gives no record (not the previous row's shape again).
        EXPECT_EQ(reader.readObject(1), nullptr);
        SHPObject* last = reader.readObject(2);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->padfX[0], -5.0);
        EXPECT_EQ(last->padfZ[0], 0.0);
        // Going back resets the rows.
        SHPObject* first = reader.readObject(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->padfX[0], 1.0);
    }
    EXPECT_EQ(Tarn::Format::ShapeObjectIteratorSQLITE::quoteIdentifier(R"(a"b)"), R"("a""b")");

    // A table that is not there: a failed reader without objects.
    const fs::path other = dir.path / "other.sqlite";
    fs::copy_file(fixture("points.sqlite"), other);
    Tarn::Format::ShapeObjectIteratorSQLITE missing(other.string());
    EXPECT_TRUE(missing.failed());
    EXPECT_EQ(missing.objectCount(), 0);
    EXPECT_EQ(missing.readObject(0), nullptr);
}

// A table whose blobs are not WKB (SpatiaLite's own geometry blobs, as GDAL writes them into a
// SpatiaLite database) gives no shapes, and the log says how many rows and why.
TEST(ShapeObjectIterator, SqliteBlobsThatAreNotWkbAreNamedInTheLog) {
    {
        TarnTest::LogCapture log;
        Tarn::Format::ShapeObjectIteratorSQLITE reader(fixture("points_spatialite.sqlite"));
        EXPECT_EQ(reader.objectCount(), 3);
        EXPECT_EQ(reader.readObject(0), nullptr);
        EXPECT_TRUE(log.contains("ShapeObjectIteratorSQLITE::ShapeObjectIteratorSQLITE() -> 3 of 3 "
                                 "geometries are not WKB (SpatiaLite geometry blobs"))
                << log.all();
    }
    TarnTest::LogCapture log;
    Tarn::Format::ShapeObjectIteratorSQLITE wkb(fixture("points.sqlite"));
    EXPECT_EQ(wkb.objectCount(), 3);
    EXPECT_EQ(log.all(), "");
}

// An index file whose header claims more than it holds (shapelib would size its record tables
// from the claim: gigabytes for a small file) is refused before shapelib reads it; the same
// shapefile with its own index opens.
TEST(ShapeObjectIterator, AnIndexThatClaimsMoreThanItHoldsIsRefused) {
    const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / "tessary-shx-claims";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* extension : {".shp", ".shx"}) {
        std::filesystem::copy_file(fixture((std::string("lines") + extension).c_str()),
                                   folder / (std::string("lines") + extension));
    }
    {
        Tarn::Format::ShapeObjectIteratorSHP good((folder / "lines.shp").string());
        EXPECT_TRUE(good.isOpen());
    }
    {
        std::FILE* index = std::fopen((folder / "lines.shx").c_str(), "r+b");
        ASSERT_NE(index, nullptr);
        const unsigned char claim[4] = {0x3F, 0xFF, 0xFF, 0xFF}; // about 2 GB, in 16-bit words
        std::fseek(index, 24, SEEK_SET);
        std::fwrite(claim, 1, sizeof claim, index);
        std::fclose(index);
    }
    TarnTest::LogCapture log;
    Tarn::Format::ShapeObjectIteratorSHP damaged((folder / "lines.shp").string());
    EXPECT_FALSE(damaged.isOpen());
    EXPECT_EQ(damaged.objectCount(), 0);
    EXPECT_TRUE(log.contains("ShapeFileNode::loadShapeFile() -> damaged index file : "))
            << log.all();
    std::filesystem::remove_all(folder);
}

TEST(ShapeObjectIterator, Hdf5MirrorsAreReadThroughNativeTypes) {
    TempDir dir;
    using TarnTest::H5Asset;
    using TarnTest::H5Object;
    std::vector<H5Asset> assets(2);
    assets[0].type = SHPT_POINT;
    assets[0].first = 0;
    assets[0].min[0] = -1;
    assets[0].max[0] = 4;
    assets[0].objects = {{SHPT_POINT, {-1}, {2}, {0}}, {SHPT_POINT, {4}, {5}, {0}}};
    assets[1].type = SHPT_POLYGON;
    assets[1].first = 2;
    assets[1].max[0] = 10;
    assets[1].max[1] = 10;
    assets[1].objects = {
            {SHPT_POLYGON, {0, 10, 10, 0, 0}, {0, 0, 10, 10, 0}, {1, 1, 1, 1, 1}},
            {SHPT_POINT, {3}, {3}, {0}}, // another type than its asset: skipped
            {SHPT_POLYGON, {0, 1, 1}, {0, 0, 1}, {0, 0, 0}, 7}, // fewer vertices than declared
    };
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::string path = (dir.path / (bigEndian ? "be.h5shp" : "le.h5shp")).string();
        ASSERT_TRUE(TarnTest::WriteShapeH5(path, assets, bigEndian));
        Tarn::Format::ShapeObjectIteratorHDF reader(path);
        ASSERT_EQ(reader.assetCount(), 2);
        reader.selectAsset(0);
        EXPECT_EQ(reader.shapeType(), SHPT_POINT);
        EXPECT_EQ(reader.objectCount(), 2);
        // The caller reads the bounds as doubles: they must lie where doubles may be read
        // (the file's entries are packed, 60 bytes each).
        for (const double* bounds : {reader.boundsMin(), reader.boundsMax()}) {
            ASSERT_NE(bounds, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bounds) % alignof(double), 0u);
        }
        EXPECT_EQ(reader.boundsMin()[0], -1.0);
        EXPECT_EQ(reader.boundsMax()[0], 4.0);
        SHPObject* point = reader.readObject(1);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->nVertices, 1);
        EXPECT_EQ(point->padfX[0], 4.0);
        EXPECT_EQ(point->padfY[0], 5.0);
        reader.selectAsset(1);
        EXPECT_EQ(reader.shapeType(), SHPT_POLYGON);
        EXPECT_EQ(reader.boundsMin()[0], 0.0);
        EXPECT_EQ(reader.boundsMax()[1], 10.0);
        SHPObject* square = reader.readObject(0);
        ASSERT_NE(square, nullptr);
        EXPECT_EQ(square->nVertices, 5);
        EXPECT_EQ(square->padfX[2], 10.0);
        EXPECT_EQ(square->padfZ[4], 1.0);
        EXPECT_EQ(square->nParts, 0); // part arrays are not stored
        EXPECT_EQ(reader.readObject(1), nullptr);
        EXPECT_EQ(reader.readObject(2), nullptr);
        EXPECT_EQ(reader.readObject(3), nullptr);
        reader.finish();
    }

    // A root that holds only "SHPHandleInfo" loads no asset; nor does a file that is no HDF5.
    const std::string only = (dir.path / "only.h5").string();
    ASSERT_TRUE(TarnTest::WriteShapeH5(only, assets, false, true));
    EXPECT_EQ(Tarn::Format::ShapeObjectIteratorHDF(only).assetCount(), 0);
    EXPECT_EQ(Tarn::Format::ShapeObjectIteratorHDF(fixture("points.shp")).assetCount(), 0);
}

// Variable-length lists whose stored lengths claim far more than the file holds (the library
// sized its buffers from the claim before it read the data) make the file damaged, also behind
// an object whose header cannot be read (the library's own walk over the file stops there). So
// does a symbol table the library cannot walk (a fuzzer's find): the list it still reaches by
// name sent the library's read into a loop in the editor's own process. And so does an object
// header whose type places a member far outside its compound (a fuzzer's find too): the
// library's conversion read 16 MiB past its buffer, into whatever memory lay there; and so does
// a list whose object in the global heap is larger than the list (the library copied it whole
// into the buffer it sized for the list).
TEST(ShapeObjectIterator, Hdf5ListsLongerThanTheirFileAreRefused) {
    for (const char* name :
         {"handles_beyond_file.h5", "vertices_beyond_file.h5",
          "handles_beyond_file_after_damaged_object.h5", "unwalkable_symbol_table.h5",
          "member_outside_compound.h5", "heap_object_beyond_sequence.h5",
          "attribute_type_undecodable.h5", "group_count_crash.h5", "compact_data_of_no_bytes.h5"}) {
        TarnTest::LogCapture log;
        const ssize_t open = H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL);
        {
            Tarn::Format::ShapeObjectIteratorHDF reader(
                    fixture((std::string("refused/") + name).c_str()));
            EXPECT_EQ(reader.assetCount(), 0) << name;
            EXPECT_TRUE(log.contains("Hdf5FileCheck::check() -> damaged file : ")) << name << "\n"
                                                                                   << log.all();
            // The refusal left nothing of the library open.
            EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), open) << name;
        }
        EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), open) << name;
    }
    EXPECT_EQ(Tarn::Format::ShapeObjectIteratorHDF(fixture("mirror.h5")).assetCount(), 2);
}

// A type whose compound places a member outside its element is found, in the dataset's own
// type and in the compound a list is made of; the sound mirror's types pass.
TEST(Hdf5FileCheck, MembersOutsideTheirCompoundAreFound) {
    const struct {
        const char* file;
        const char* dataset;
        bool fits;
    } cases[] = {
            {"mirror.h5", "#0", true},
            {"mirror.h5", "#1", true},
            {"mirror.h5", "#0V", true},
            {"mirror.h5", "SHPHandleInfo", true},
            {"refused/member_outside_compound.h5", "#0", true},
            {"refused/member_outside_compound.h5", "#1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.dataset);
        EXPECT_EQ(AskDataset(fixture(c.file), c.dataset,
                             [](hid_t dataset) {
                                 const hid_t type = H5Dget_type(dataset);
                                 const bool fits = Tarn::Format::Hdf5FileCheck::typeFits(type);
                                 H5Tclose(type);
                                 return fits;
                             }),
                  c.fits);
        // A list of such compounds does not fit either.
        EXPECT_EQ(AskDataset(fixture(c.file), c.dataset,
                             [](hid_t dataset) {
                                 const hid_t type = H5Dget_type(dataset);
                                 const hid_t list = H5Tvlen_create(type);
                                 const bool fits = Tarn::Format::Hdf5FileCheck::typeFits(list);
                                 H5Tclose(list);
                                 H5Tclose(type);
                                 return fits;
                             }),
                  c.fits);
    }
}

// The library copies a list's object of the global heap whole into a buffer it sized for the
// list's length: an object larger than its length (here 40 bytes for three doubles) makes the
// dataset not fit, read from the file's bytes before the library reads the object.
TEST(Hdf5FileCheck, HeapObjectsLargerThanTheirListsAreFound) {
    TempDir dir;
    const std::string path = (dir.path / "list.h5").string();
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(file, 0);
    const hid_t list = H5Tvlen_create(H5T_NATIVE_DOUBLE);
    const hsize_t one = 1;
    const hid_t space = H5Screate_simple(1, &one, nullptr);
    const hid_t dataset =
            H5Dcreate2(file, "list", list, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    double values[3] = {1, 2, 3};
    hvl_t element{3, values};
    ASSERT_GE(H5Dwrite(dataset, list, H5S_ALL, H5S_ALL, H5P_DEFAULT, &element), 0);
    H5Dclose(dataset);
    H5Sclose(space);
    H5Tclose(list);
    H5Fclose(file);

    const auto fits = [&path] {
        return AskDataset(path, "list", Tarn::Format::Hdf5FileCheck::sequencesFit);
    };
    EXPECT_TRUE(fits());
    // The heap ("GCOL", its version, size) and its first object: index 1, references, size.
    std::string bytes;
    {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
            bytes.append(chunk, n);
        }
        std::fclose(in);
    }
    const std::size_t heap = bytes.find("GCOL");
    ASSERT_NE(heap, std::string::npos);
    ASSERT_EQ(bytes[heap + 16], 1);
    ASSERT_EQ(bytes[heap + 24], 24);
    bytes[heap + 24] = 40;
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        std::fclose(out);
    }
    EXPECT_FALSE(fits());
    EXPECT_EQ(H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL), 0);
}

// The stored lengths of a dataset's lists are read as the file keeps them, whatever the
// dataset's storage layout; datasets of other types pass.
TEST(Hdf5FileCheck, SequencesAreMeasuredAgainstTheirFile) {
    struct Case {
        const char* file;
        const char* dataset;
        bool fits;
    };
    const Case cases[] = {
            {"mirror.h5", "SHPHandleInfo", true},
            {"mirror.h5", "#0V", true},
            {"mirror.h5", "#0", true}, // a compound, no list
            {"refused/handles_beyond_file.h5", "SHPHandleInfo", false},
            {"refused/vertices_beyond_file.h5", "#0V", false},
            {"refused/vertices_beyond_file.h5", "#1V", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AskDataset(fixture(c.file), c.dataset, Tarn::Format::Hdf5FileCheck::sequencesFit),
                  c.fits)
                << c.file << " " << c.dataset;
    }

    TempDir dir;
    std::vector<TarnTest::H5Asset> assets(1);
    assets[0].type = SHPT_ARC;
    assets[0].objects = {{SHPT_ARC, {0, 1, 2}, {0, 1, 0}, {0, 0, 0}}};
    const hsize_t one = 1;
    for (const H5D_layout_t layout : {H5D_CONTIGUOUS, H5D_COMPACT, H5D_CHUNKED}) {
        SCOPED_TRACE(int(layout));
        const hid_t lists = H5Pcreate(H5P_DATASET_CREATE);
        if (layout == H5D_CHUNKED) {
            H5Pset_chunk(lists, 1, &one);
        } else {
            H5Pset_layout(lists, layout);
        }
        const std::string path =
                (dir.path / ("layout" + std::to_string(int(layout)) + ".h5")).string();
        ASSERT_TRUE(TarnTest::WriteShapeH5(path, assets, false, false, lists));
        H5Pclose(lists);
        Tarn::Format::ShapeObjectIteratorHDF reader(path);
        ASSERT_EQ(reader.assetCount(), 1);
        reader.selectAsset(0);
        SHPObject* line = reader.readObject(0);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->nVertices, 3);
        EXPECT_EQ(line->padfX[2], 2.0);
    }
}

TEST(SimplifyPolyline, ThinsWithinTheTolerance) {
    using filament::math::double3;
    using filament::math::float3;
    std::vector<float3> out;
    // Points all within 0.05 of each other: the first and the last remain.
    const double3 close[] = {{0, 0, 0}, {0.01, 0, 0}, {0.02, 0.01, 0}, {0.03, 0, 0}};
    Tarn::Format::simplifyPolyline(close, 4, 0.05, out);
    EXPECT_EQ(out, (std::vector<float3>{{0, 0, 0}, {0.03f, 0, 0}}));
    // A corner stays, the points along straight runs go.
    const double3 corner[] = {{0, 0, 0}, {1, 0, 0}, {2, 0.01, 0}, {3, 0, 0}, {3, 1, 0}, {3, 2, 0}};
    Tarn::Format::simplifyPolyline(corner, 6, 0.05, out);
    EXPECT_EQ(out, (std::vector<float3>{{0, 0, 0}, {3, 0, 0}, {3, 2, 0}}));
    // Zero tolerance and short lines pass unchanged.
    Tarn::Format::simplifyPolyline(close, 4, 0.0, out);
    EXPECT_EQ(out.size(), 4u);
    Tarn::Format::simplifyPolyline(close, 2, 0.05, out);
    EXPECT_EQ(out.size(), 2u);
    // Of two points equally far from the chord, the later one is kept first.
    const double3 twins[] = {{0, 0, 0}, {1, 1, 0}, {1.06, 1, 0}, {3, 0, 0}};
    Tarn::Format::simplifyPolyline(twins, 4, 0.05, out);
    EXPECT_EQ(out, (std::vector<float3>{{0, 0, 0}, {1.06f, 1, 0}, {3, 0, 0}}));
    // A point that lies on the chord's line but past one of its ends is as far from the chord
    // as from that end: the line overshoots and comes back, and the turn stays.
    const double3 overshoot[] = {{0, 0, 0}, {3, 0, 0}, {2, 0, 0}};
    Tarn::Format::simplifyPolyline(overshoot, 3, 0.05, out);
    EXPECT_EQ(out, (std::vector<float3>{{0, 0, 0}, {3, 0, 0}, {2, 0, 0}}));
    const double3 backFirst[] = {{0, 0, 0}, {-1, 0.01, 0}, {2, 0, 0}};
    Tarn::Format::simplifyPolyline(backFirst, 3, 0.05, out);
    EXPECT_EQ(out, (std::vector<float3>{{0, 0, 0}, {-1, 0.01f, 0}, {2, 0, 0}}));
}

} // namespace
