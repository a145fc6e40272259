// The store's layout is made or upgraded when it opens, in one transaction: a file of the
// previous release comes up with every record and the counts this release keeps, a migration
// that fails leaves the database as it was, and servers that start together on a new database
// make its tables once.

#include "ServerFixture.h"

#include "Server/Store.h"

#include <sqlite3.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Tarn::Server::Testing {
namespace {

namespace fs = std::filesystem;

/// Runs SQL on an SQLite file; false with the message in error.
bool runSqlite(const fs::path& file, const std::string& sql, std::string& error) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK;
    char* message = nullptr;
    ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok) error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    sqlite3_close(db);
    return ok;
}

std::int64_t sqliteNumber(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

/// An SQLite file in the layout of the previous release (version 3), with a project of one
/// finished snapshot of two files: made as this release makes it, then taken back to that
/// layout.
void writeVersion3(const fs::path& file, const std::string& extra = {}) {
    {
        auto store = Store::make("", file.parent_path(), 1);
        ASSERT_TRUE(store->open());
    }
    std::string error;
    ASSERT_TRUE(runSqlite(
            file,
            "DROP TABLE shares; DROP TABLE login_counters; DROP TABLE asset_pins; DROP TABLE meta;"
            "DROP INDEX sessions_account; DROP INDEX sessions_expires; DROP INDEX assets_fingerprint;"
            "DROP INDEX assets_file; DROP INDEX snapshot_entries_asset;"
            "ALTER TABLE accounts DROP COLUMN disabled; ALTER TABLE sessions DROP COLUMN kind;"
            "ALTER TABLE accounts DROP COLUMN administrator;"
            "ALTER TABLE snapshots DROP COLUMN bytes; ALTER TABLE assets DROP COLUMN touched;"
            "ALTER TABLE snapshots DROP COLUMN merged_parent;"
            "ALTER TABLE snapshots DROP COLUMN active;"
            "INSERT INTO accounts(id, email, password_hash, created) VALUES(1, 'ada@example.org', "
            "'hash', 100);"
            "INSERT INTO sessions VALUES('token', 1, 100, 999999);"
            "INSERT INTO projects VALUES('p1', 1, 'Mall', 100);"
            "INSERT INTO snapshots(id, project_id, account_id, parent, description, created, "
            "sealed, finished, files, missing) VALUES('s1', 'p1', 1, NULL, 'first', 100, 1, 1, 2, "
            "0);"
            "INSERT INTO assets(id, account_id, checksum, size, content_hash, file, created, "
            "missing) VALUES('a1', 1, 7, 300, 'h1', 'f1', 150, 0), ('a2', 1, 8, 40, 'h2', 'f2', "
            "160, 0);"
            "INSERT INTO snapshot_entries VALUES('s1', 'Mall.tsproj', 7, 300, 'a1'), "
            "('s1', 'plan.bin', 8, 40, 'a2');"
            "PRAGMA user_version = 3;" +
                    extra,
            error))
            << error;
}

TEST(SqliteMigration, AFileOfThePreviousReleaseComesUpWithEveryRecordAndItsCounts) {
    TemporaryFolder data;
    fs::create_directories(data.path);
    const fs::path file = data.path / "tessary.db";
    ASSERT_NO_FATAL_FAILURE(writeVersion3(file));
    auto store = Store::make("", data.path, 1);
    ASSERT_TRUE(store->open());
    EXPECT_EQ(sqliteNumber(file, "PRAGMA user_version"), 7);
    auto account = store->findAccount("ADA@example.org");
    ASSERT_TRUE(account);
    EXPECT_FALSE(account->disabled);
    EXPECT_TRUE(store->useSession("token", SessionKind::Editor, 200, 300));
    auto snapshot = store->findSnapshot(account->id, "s1");
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->complete);
    EXPECT_EQ(snapshot->files, 2);
    EXPECT_EQ(snapshot->bytes, 340u);
    EXPECT_TRUE(store->metaValue("store"));
    EXPECT_TRUE(store->checkIntegrity());
    // Contents count as used when they were made: a collection now keeps them for the grace.
    ASSERT_TRUE(store->deleteProject("p1"));
    EXPECT_TRUE(store->collectContents(155) == std::vector<std::string>{"f1"});
    // Opened again, nothing changes.
    auto again = Store::make("", data.path, 1);
    EXPECT_TRUE(again->open());
    EXPECT_EQ(sqliteNumber(file, "PRAGMA user_version"), 7);
}

/// A data folder of its own with the place of its SQLite file.
struct SqliteFolder {
    TemporaryFolder data;
    fs::path file = data.path / "tessary.db";
    SqliteFolder() { fs::create_directories(data.path); }
};

/// An SQLite file in the layout of version 4: two accounts, a shared project whose first
/// snapshot is finished and whose second, by the other account, is still being uploaded.
void writeVersion4(const fs::path& file, const std::string& extra = {}) {
    {
        auto store = Store::make("", file.parent_path(), 1);
        ASSERT_TRUE(store->open());
    }
    std::string error;
    ASSERT_TRUE(runSqlite(
            file,
            "ALTER TABLE snapshots DROP COLUMN merged_parent;"
            "ALTER TABLE snapshots DROP COLUMN active;"
            "ALTER TABLE login_counters DROP COLUMN in_flight_by;"
            "ALTER TABLE accounts DROP COLUMN administrator;"
            "INSERT INTO accounts(id, email, password_hash, created) VALUES(1, 'ada@example.org', "
            "'hash', 100), (2, 'bob@example.org', 'hash', 100);"
            "INSERT INTO projects VALUES('p1', 1, 'Mall', 100);"
            "INSERT INTO shares VALUES('p1', 2, 100);"
            "INSERT INTO snapshots(id, project_id, account_id, parent, description, created, "
            "sealed, finished) VALUES('s1', 'p1', 1, NULL, 'first', 100, 1, 1), "
            "('s2', 'p1', 2, 's1', 'second', 200, 0, 0);"
            "PRAGMA user_version = 4;" +
                    extra,
            error))
            << error;
}

TEST(SqliteMigration, AFileOfVersion4LearnsSecondParentsAndUploadActivity) {
    SqliteFolder folder;
    const fs::path& file = folder.file;
    ASSERT_NO_FATAL_FAILURE(writeVersion4(file));
    auto store = Store::make("", folder.data.path, 1);
    ASSERT_TRUE(store->open());
    EXPECT_EQ(sqliteNumber(file, "PRAGMA user_version"), 7);
    EXPECT_EQ(sqliteNumber(file, "SELECT active FROM snapshots WHERE id = 's2'"), 200);
    auto second = store->findSnapshot(2, "s2");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->parent, "s1");
    EXPECT_EQ(second->mergedParent, "");
    // Bob's upload counts as under way from when it began, until it is idle too long.
    SnapshotMade made;
    EXPECT_EQ(store->addSnapshot(1, {"Mall", "", "s1", "", 300, 150}, made),
              Store::SnapshotResult::Uploading);
    EXPECT_EQ(made.otherAuthor, "bob@example.org");
    EXPECT_EQ(store->addSnapshot(1, {"Mall", "", "s1", "", 300, 250}, made),
              Store::SnapshotResult::Created);
}

TEST(SqliteMigration, AFileOfVersion5KeepsItsSignInsUnderWayAndNamesNoAdministrator) {
    // A server of the previous release counted sign-ins under way without naming itself: they
    // count until their time has passed, as then, and new ones name the server that checks them.
    SqliteFolder folder;
    {
        auto store = Store::make("", folder.data.path, 1);
        ASSERT_TRUE(store->open());
    }
    std::string error;
    ASSERT_TRUE(runSqlite(folder.file,
                          "ALTER TABLE login_counters DROP COLUMN in_flight_by;"
                          "ALTER TABLE accounts DROP COLUMN administrator;"
                          "INSERT INTO accounts(id, email, password_hash, created) VALUES(1, "
                          "'ada@example.org', 'hash', 100);"
                          "INSERT INTO login_counters VALUES('account:ada@example.org', 2, 3, "
                          "500, 90, 0, 'address:192.0.2.1');"
                          "PRAGMA user_version = 5;",
                          error))
            << error;
    auto store = Store::make("", folder.data.path, 1);
    ASSERT_TRUE(store->open());
    EXPECT_EQ(sqliteNumber(folder.file, "PRAGMA user_version"), 7);
    LoginCounter read;
    ASSERT_EQ(store->updateLoginCounters(
                      {"account:ada@example.org"},
                      [&](std::map<std::string, LoginCounter>& counters) {
                          read = counters["account:ada@example.org"];
                          counters["account:ada@example.org"].inFlightBy["an-instance"] = 1;
                      }),
              Store::WriteResult::Done);
    EXPECT_EQ(read.failures, 2);
    EXPECT_EQ(read.inFlight, 3);
    EXPECT_EQ(read.inFlightUntil, 500);
    EXPECT_TRUE(read.inFlightBy.empty());
    EXPECT_EQ(sqliteNumber(folder.file, "SELECT in_flight_by = 'an-instance 1' FROM "
                                        "login_counters"),
              1);
    // Nobody is an administrator after the upgrade until one is named.
    auto ada = store->findAccount("ada@example.org");
    ASSERT_TRUE(ada);
    EXPECT_FALSE(ada->administrator);
    EXPECT_EQ(store->setAdministrator(ada->id, true), Store::WriteResult::Done);
    EXPECT_TRUE(store->findAccount(ada->id)->administrator);
    EXPECT_NE(store->setAdministrator(99, true), Store::WriteResult::Done);
}

TEST(SqliteMigration, AFailedUpgradeOfVersion4LeavesItAsItWas) {
    SqliteFolder folder;
    const fs::path& file = folder.file;
    // A column in the way of the upgrade's second one.
    ASSERT_NO_FATAL_FAILURE(writeVersion4(file, "ALTER TABLE snapshots ADD COLUMN active TEXT;"));
    EXPECT_FALSE(Store::make("", folder.data.path, 1)->open());
    EXPECT_EQ(sqliteNumber(file, "PRAGMA user_version"), 4);
    EXPECT_EQ(sqliteNumber(file, "SELECT COUNT(*) FROM pragma_table_info('snapshots') "
                                 "WHERE name = 'merged_parent'"),
              0);
    EXPECT_EQ(sqliteNumber(file, "SELECT COUNT(*) FROM snapshots"), 2);
}

TEST(SqliteMigration, AnUpgradeThatFailsLeavesTheFileAsItWas) {
    TemporaryFolder data;
    fs::create_directories(data.path);
    const fs::path file = data.path / "tessary.db";
    // A table in the way of the upgrade's own.
    ASSERT_NO_FATAL_FAILURE(writeVersion3(file, "CREATE TABLE login_counters(x);"));
    auto store = Store::make("", data.path, 1);
    EXPECT_FALSE(store->open());
    EXPECT_EQ(sqliteNumber(file, "PRAGMA user_version"), 3);
    EXPECT_EQ(sqliteNumber(file, "SELECT COUNT(*) FROM pragma_table_info('accounts') "
                                 "WHERE name = 'disabled'"),
              0);
    EXPECT_EQ(sqliteNumber(file, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'shares'"), 0);
    EXPECT_EQ(sqliteNumber(file, "SELECT COUNT(*) FROM snapshot_entries"), 2);
    // A file of a newer release is refused as it is.
    std::string error;
    ASSERT_TRUE(runSqlite(file, "DROP TABLE login_counters; PRAGMA user_version = 9;", error));
    EXPECT_FALSE(Store::make("", data.path, 1)->open());
    EXPECT_EQ(sqliteNumber(file, "PRAGMA user_version"), 9);
}

class PostgresMigration : public ::testing::TestWithParam<StoreKind> {};

TEST_P(PostgresMigration, ServersStartingTogetherMakeTheTablesOnceAndAFailureLeavesNothing) {
    TemporaryFolder data;
    std::string database;
    ASSERT_NO_FATAL_FAILURE(FreshDatabase(GetParam(), database));
    // Eight servers open the new database at the same moment.
    std::atomic<int> opened{0};
    std::vector<std::thread> starts;
    for (int i = 0; i < 8; ++i) {
        starts.emplace_back([&] { opened += Store::make(database, data.path, 2)->open(); });
    }
    for (std::thread& t : starts) t.join();
    EXPECT_EQ(opened.load(), 8);
    auto store = Store::make(database, data.path, 2);
    ASSERT_TRUE(store->open());
    EXPECT_EQ(store->addAccount("ada@example.org", "hash", 1), Store::AddResult::Added);
    EXPECT_EQ(store->addAccount("ADA@example.org", "hash", 1), Store::AddResult::Exists);
    EXPECT_EQ(store->metaValue("version"), "7");

    // A table in the way of the migration: nothing of it stays.
    std::string other;
    ASSERT_NO_FATAL_FAILURE(FreshDatabase(GetParam(), other));
    std::string error;
    ASSERT_TRUE(PostgresCluster::run(other, "CREATE TABLE login_counters(x INTEGER)", error))
            << error;
    EXPECT_FALSE(Store::make(other, data.path, 2)->open());
    ASSERT_TRUE(PostgresCluster::run(other, "DROP TABLE login_counters", error)) << error;
    EXPECT_FALSE(PostgresCluster::run(other, "SELECT 1 FROM accounts", error));
    EXPECT_FALSE(PostgresCluster::run(other, "SELECT 1 FROM meta", error));
    EXPECT_TRUE(Store::make(other, data.path, 2)->open());
    // A database of a newer release is refused.
    ASSERT_TRUE(
            PostgresCluster::run(other, "UPDATE meta SET value = '9' WHERE key = 'version'", error))
            << error;
    EXPECT_FALSE(Store::make(other, data.path, 2)->open());
}

TEST_P(PostgresMigration, ADatabaseOfVersion4IsUpgradedInOneTransaction) {
    TemporaryFolder data;
    std::string database;
    ASSERT_NO_FATAL_FAILURE(FreshDatabase(GetParam(), database));
    ASSERT_TRUE(Store::make(database, data.path, 2)->open());
    std::string error;
    const std::string backToVersion4 =
            "ALTER TABLE snapshots DROP COLUMN merged_parent, DROP COLUMN active;"
            "ALTER TABLE login_counters DROP COLUMN in_flight_by;"
            "ALTER TABLE accounts DROP COLUMN administrator;"
            "UPDATE meta SET value = '4' WHERE key = 'version';"
            "INSERT INTO accounts(id, email, password_hash, created) VALUES(1, 'ada@example.org', "
            "'hash', 100);"
            "INSERT INTO projects VALUES('p1', 1, 'Mall', 100);"
            "INSERT INTO snapshots(id, project_id, account_id, parent, description, created, "
            "sealed, finished) VALUES('s1', 'p1', 1, NULL, 'first', 100, 1, 1)";
    // A column in the way: the upgrade fails and leaves version 4 as it was.
    ASSERT_TRUE(PostgresCluster::run(
            database, backToVersion4 + ";ALTER TABLE snapshots ADD COLUMN active TEXT", error))
            << error;
    EXPECT_FALSE(Store::make(database, data.path, 2)->open());
    EXPECT_FALSE(PostgresCluster::run(database, "SELECT merged_parent FROM snapshots", error));
    ASSERT_TRUE(PostgresCluster::run(database, "ALTER TABLE snapshots DROP COLUMN active", error))
            << error;
    auto store = Store::make(database, data.path, 2);
    ASSERT_TRUE(store->open());
    EXPECT_EQ(store->metaValue("version"), "7");
    auto first = store->findSnapshot(1, "s1");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->complete);
    SnapshotMade made;
    ASSERT_EQ(store->addSnapshot(1, {"Mall", "", "s1", "", 300, 0}, made),
              Store::SnapshotResult::Created);
    EXPECT_EQ(store->findSnapshot(1, made.snapshotId)->parent, "s1");
}

INSTANTIATE_TEST_SUITE_P(PostgreSQL, PostgresMigration, ::testing::Values(StoreKind::PostgreSQL),
                         StoreParamName);

} // namespace
} // namespace Tarn::Server::Testing
