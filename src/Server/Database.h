#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace Tarn::Server {

class Database;

/**
 * One prepared SQL statement. Values only ever reach SQL through the bind calls (indexes start at
 * 1); the statement is finalized when the object ends. Not thread-safe: use it under the lock of
 * the Database it came from.
 */
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    bool valid() const { return mStatement != nullptr; }

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);
    Statement& bindNull(int index);

    /// Runs one step: true while a row is available. A failure is logged and ends the rows.
    bool step();
    /// Runs the statement to its end; false (logged) when it failed.
    bool run();

    std::int64_t columnInt(int index) const;
    std::string columnText(int index) const;
    bool columnIsNull(int index) const;

private:
    friend class Database;
    Statement(Database* owner, sqlite3* db, sqlite3_stmt* statement)
        : mOwner(owner), mDb(db), mStatement(statement) {}
    Database* mOwner = nullptr;         // not owned
    sqlite3* mDb = nullptr;             // not owned
    sqlite3_stmt* mStatement = nullptr; // owned
    bool mFailed = false;
};

/**
 * An SQLite database file opened in WAL mode with foreign keys on. A single connection; callers
 * serialise their use of it (the Store holds one lock around every operation).
 */
class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Opens or creates the file; false (logged) on failure.
    bool open(const std::filesystem::path& file);
    bool isOpen() const { return mDb != nullptr; }

    /// Runs SQL text without parameters (schema, pragmas, transactions); false (logged) on failure.
    bool exec(const char* sql);
    /// Prepares a statement; an invalid statement (logged) when the SQL does not compile.
    Statement prepare(const char* sql);

    /// The number of rows the last statement changed.
    int changes() const;

    /// What made a statement or command fail since clearFailure(): nothing, a full disk (or
    /// quota), or anything else.
    enum class Failure { None, DiskFull, Other };
    Failure failure() const { return mFailure; }
    void clearFailure() { mFailure = Failure::None; }

    /// The virtual machine steps of every finished statement so far: the work SQL has done, which
    /// grows with the rows a query visits (a scan of a whole table shows here).
    std::uint64_t statementSteps() const { return mSteps.load(std::memory_order_relaxed); }

private:
    friend class Statement;
    /// Records why a call failed; rc is SQLite's result code.
    void noteFailure(int rc);

    sqlite3* mDb = nullptr; // owned
    Failure mFailure = Failure::None;
    std::atomic<std::uint64_t> mSteps{0};
};

/// Runs a transaction: BEGIN IMMEDIATE at construction, ROLLBACK at the end unless commit()
/// succeeded.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool begun() const { return mBegun; }
    bool commit();

private:
    Database& mDb;
    bool mBegun = false;
    bool mDone = false;
};

} // namespace Tarn::Server
