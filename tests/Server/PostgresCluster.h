#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>

namespace Tarn::Server::Testing {

/// The two stores every store test runs against.
enum class StoreKind { SQLite, PostgreSQL };

/// "SQLite" or "PostgreSQL", for test names.
std::string StoreParamName(const ::testing::TestParamInfo<StoreKind>& info);

/// Instantiates a parameterized suite once per store: "SQLite/Suite" and "PostgreSQL/Suite".
#define TESSARY_ON_BOTH_STORES(Suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(SQLite, Suite,                                                        \
                             ::testing::Values(::Tarn::Server::Testing::StoreKind::SQLite),        \
                             ::Tarn::Server::Testing::StoreParamName);                             \
    INSTANTIATE_TEST_SUITE_P(PostgreSQL, Suite,                                                    \
                             ::testing::Values(::Tarn::Server::Testing::StoreKind::PostgreSQL),    \
                             ::Tarn::Server::Testing::StoreParamName)

/// Instantiates a parameterized suite on the SQLite store alone: "SQLite/Suite" (for tests of the
/// editor's side, which the store does not change).
#define TESSARY_ON_SQLITE(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(SQLite, Suite,                                                        \
                             ::testing::Values(::Tarn::Server::Testing::StoreKind::SQLite),        \
                             ::Tarn::Server::Testing::StoreParamName)

/**
 * A throwaway PostgreSQL cluster of Debian's postgresql package, one per test process: initdb
 * and pg_ctl from /usr/lib/postgresql/15/bin into a temporary folder, listening only on a Unix
 * socket in it, started when a test first asks for it. A keeper process stops it and removes the
 * folder once the test process ends, however it ends. As root, PostgreSQL runs as the user
 * "postgres" that the package makes (it refuses to run as root).
 */
class PostgresCluster {
public:
    /// The process's cluster, started at the first call; null with the reason in error when
    /// it cannot be (the reason names scripts/setup when the package is missing).
    static PostgresCluster* shared(std::string& error);

    /// The connection string of a new, empty schema of the cluster's database, which a store
    /// makes its tables in: every test its own records.
    std::string newDatabase();
    /// A connection string of the cluster's database without a schema of its own.
    std::string databaseAddress() const;
    /// Runs SQL on a connection string; false with the error in error.
    static bool run(const std::string& connection, const std::string& sql, std::string& error);

    /// Stops the cluster (its clients lose their connections and make none), and starts it again
    /// on the same folder; false with the reason in error.
    bool pause(std::string& error);
    bool resume(std::string& error);

    ~PostgresCluster();

private:
    PostgresCluster() = default;
    bool start(std::string& error);

    std::string mFolder;
    int mKeeperPipe = -1;
    pid_t mKeeper = -1;
    int mSchemas = 0;
};

/// The database setting of a new store of a kind: empty for SQLite (the data folder's file), a
/// new schema's connection string for PostgreSQL. A PostgreSQL that cannot start fails the
/// current test with its reason (call it inside ASSERT_NO_FATAL_FAILURE).
void FreshDatabase(StoreKind kind, std::string& database);

} // namespace Tarn::Server::Testing
