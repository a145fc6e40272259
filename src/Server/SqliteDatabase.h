#pragma once

#include "Server/Database.h"

#include <atomic>
#include <cstdint>
#include <filesystem>

struct sqlite3;

namespace Tarn::Server {

/**
 * An SQLite database file opened in WAL mode with foreign keys on, every commit synced: one
 * connection. Its statements add SQLite's virtual-machine steps, the work a query does, which
 * grows with the rows it visits, to a counter of the caller's.
 */
class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(std::atomic<std::uint64_t>& steps) : mSteps(steps) {}
    ~SqliteDatabase() override;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    /// Opens or creates the file; false (logged) on failure.
    bool open(const std::filesystem::path& file);

    bool exec(const char* sql) override;
    Statement prepare(const char* sql) override;
    int changes() const override;
    bool begin() override { return exec("BEGIN IMMEDIATE"); }

    /// Records why a call failed from SQLite's result code.
    void noteResult(int rc);
    void addSteps(std::uint64_t steps) { mSteps.fetch_add(steps, std::memory_order_relaxed); }

private:
    sqlite3* mDb = nullptr;             // owned
    std::atomic<std::uint64_t>& mSteps; // not owned
};

} // namespace Tarn::Server
