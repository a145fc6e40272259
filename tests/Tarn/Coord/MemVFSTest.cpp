/*
 * Checks a read-only SQLite file system that serves database images straight from memory. A test
 * announces a byte range with memvfsServe, builds a URI holding its address and size, and opens it
 * through Connection, which keeps the result code so that a refused open can be checked too. An
 * image opens only until it is withdrawn or freed by its closing connection. Inner scopes close
 * connections before the image they read goes away.
 */
#include "Tarn/Coord/MemVFS.h"

#include "Tarn/Coord/ProjContext.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string uriOf(const void* data, long long size, int freeOnClose = 0) {
    // SQLite's own %p prints bare hexadecimal digits, so the 0x is written out; a null pointer
    // becomes 0x0.
    char* text = sqlite3_mprintf("file:/image.db?ptr=0x%p&sz=%lld&freeonclose=%d", data, size,
                                 freeOnClose);
    std::string uri = text;
    sqlite3_free(text);
    return uri;
}

// An open connection, closed on scope exit.
struct Connection {
    sqlite3* db = nullptr;
    int rc = SQLITE_ERROR;
    Connection(const std::string& uri, int flags = SQLITE_OPEN_READONLY) {
        // Without SQLITE_OPEN_URI the query part could be taken as part of a plain file name. A
        // failed open usually still sets the handle, so the destructor closes it whatever rc says.
        rc = sqlite3_open_v2(uri.c_str(), &db, flags | SQLITE_OPEN_URI, "memvfs");
    }
    ~Connection() { sqlite3_close(db); }
    // Gives the first column of the first row as text, so a count of one reads "1". A statement
    // that fails, a result without rows and a NULL value all give an empty string.
    std::string text(const char* sql) const {
        sqlite3_stmt* statement = nullptr;
        std::string result;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* value = sqlite3_column_text(statement, 0);
            result = value ? reinterpret_cast<const char*>(value) : "";
        }
        sqlite3_finalize(statement);
        return result;
    }
};

// A small database image made in memory with the default file system.
std::vector<std::byte> makeImage() {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "create table t(x); insert into t values ('hello');", nullptr, nullptr,
                 nullptr);
    sqlite3_int64 size = 0;
    // With flags 0 SQLite returns a copy it allocated itself, which sqlite3_free has to release
    // once the vector holds its own copy.
    unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
    std::vector<std::byte> image(reinterpret_cast<std::byte*>(bytes),
                                 reinterpret_cast<std::byte*>(bytes) + size);
    sqlite3_free(bytes);
    sqlite3_close(db);
    return image;
}

struct MemVFSTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(sqlite3_memvfs_init(nullptr, nullptr, nullptr), SQLITE_OK); }
};

} // namespace

TEST_F(MemVFSTest, ServesAnAnnouncedImageReadOnly) {
    sqlite3_vfs* vfs = sqlite3_vfs_find("memvfs");
    ASSERT_NE(vfs, nullptr);
    EXPECT_NE(sqlite3_vfs_find(nullptr), vfs); // never the default file system

    const std::vector<std::byte> image = makeImage();
    Tarn::Coord::memvfsServe(image);
    {
        // Write access is requested on purpose: the open must succeed yet come out read-only, with
        // the insert refused and the single row left alone.
        Connection connection(uriOf(image.data(), static_cast<long long>(image.size())),
                              SQLITE_OPEN_READWRITE);
        ASSERT_EQ(connection.rc, SQLITE_OK) << sqlite3_errmsg(connection.db);
        EXPECT_EQ(connection.text("select x from t"), "hello");
        EXPECT_EQ(sqlite3_db_readonly(connection.db, "main"), 1);
        EXPECT_NE(sqlite3_exec(connection.db, "insert into t values ('more')", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        EXPECT_EQ(connection.text("select count(*) from t"), "1");
    }
    Tarn::Coord::memvfsWithdraw(image);
    // The image is still in memory and the URI worked above, so only the withdrawal can make this
    // open fail.
    Connection withdrawn(uriOf(image.data(), static_cast<long long>(image.size())));
    EXPECT_EQ(withdrawn.rc, SQLITE_CANTOPEN);
}

TEST_F(MemVFSTest, ServesTheBuiltinDatabaseWithTemporaryFiles) {
    const auto database = Tarn::Coord::builtinProjDatabase();
    ASSERT_GT(database.size(), 1000000u);
    Tarn::Coord::memvfsServe(database);
    Connection connection(uriOf(database.data(), static_cast<long long>(database.size())));
    ASSERT_EQ(connection.rc, SQLITE_OK) << sqlite3_errmsg(connection.db);
    char version[32];
    std::snprintf(version, sizeof version, "%d.%d.%d", PROJ_VERSION_MAJOR, PROJ_VERSION_MINOR,
                  PROJ_VERSION_PATCH);
    EXPECT_EQ(connection.text("select value from metadata where key = 'PROJ.VERSION'"), version);
    // Temporary files (here a temporary table larger than its page cache) go to the default
    // file system beside the served image.
    ASSERT_EQ(sqlite3_exec(connection.db,
                           "pragma temp_store = file; pragma temp.cache_size = 10;"
                           "create temp table names as select name, code from crs_view "
                           "where auth_name = 'EPSG' order by name, code desc",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
            << sqlite3_errmsg(connection.db);
    EXPECT_EQ(connection.text("select count(*) from temp.names"),
              connection.text("select count(*) from crs_view where auth_name = 'EPSG'"));
    EXPECT_EQ(connection.text("select count(*) from temp.names where code = '5186'"), "1");
}

TEST_F(MemVFSTest, RefusesAddressesItWasNotGiven) {
    const std::vector<std::byte> image = makeImage();
    Tarn::Coord::memvfsServe(image);
    const std::vector<std::byte> other = makeImage(); // never announced
    const auto size = static_cast<long long>(image.size());
    // For an image at A of N bytes the announced range ends at A + N. Size N + 1 and start A + 1
    // both reach A + N + 1, one byte too far. The last but one entry keeps the served address but
    // loses its size.
    const std::string cases[] = {
            uriOf(other.data(), size),
            uriOf(image.data(), size + 1), // runs past the announced range
            uriOf(image.data() + 1, size), // likewise
            uriOf(nullptr, size),
            "file:/image.db?sz=4096",              // no address
            "file:/image.db?ptr=0x1234zz&sz=4096", // not a number
            uriOf(image.data(), size).substr(0, uriOf(image.data(), size).find("&sz")),
            "file:/image.db",
    };
    for (const std::string& uri : cases) {
        Connection connection(uri);
        EXPECT_EQ(connection.rc, SQLITE_CANTOPEN) << uri;
    }
    Tarn::Coord::memvfsWithdraw(image);
}

TEST_F(MemVFSTest, FreeOnCloseReleasesAndWithdrawsTheImage) {
    const std::vector<std::byte> image = makeImage();
    // The connection frees this buffer itself, so it comes from SQLite's allocator and not from a
    // vector, which would free it again.
    auto* owned = static_cast<std::byte*>(sqlite3_malloc64(image.size()));
    ASSERT_NE(owned, nullptr);
    std::copy(image.begin(), image.end(), owned);
    Tarn::Coord::memvfsServe({owned, image.size()});
    // Kept as text because owned points to freed memory once the connection closes, while the URI
    // can still be tried.
    const std::string uri = uriOf(owned, static_cast<long long>(image.size()), 1);
    {
        Connection connection(uri);
        ASSERT_EQ(connection.rc, SQLITE_OK);
        EXPECT_EQ(connection.text("select x from t"), "hello");
    }
    // Freed with the connection (a leak or double free shows under the sanitizers) and no longer
    // served.
    Connection again(uri);
    EXPECT_EQ(again.rc, SQLITE_CANTOPEN);
}
