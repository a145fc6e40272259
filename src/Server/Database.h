#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tarn::Server {

class Database;

/// What one kind of database does with a prepared statement (SqliteDatabase, PostgresDatabase).
class StatementBackend {
public:
    virtual ~StatementBackend() = default;
    virtual bool bindText(int index, std::string_view text) = 0;
    virtual bool bindInt(int index, std::int64_t value) = 0;
    virtual bool bindNull(int index) = 0;
    /// One step: true while a row is available; false at the end and on failure (failed() tells).
    virtual bool step() = 0;
    virtual bool failed() const = 0;
    virtual std::int64_t columnInt(int index) const = 0;
    virtual std::string columnText(int index) const = 0;
    virtual bool columnIsNull(int index) const = 0;
};

/**
 * One prepared SQL statement, its parameters written "?" whatever the database. Values only ever
 * reach SQL through the bind calls (indexes start at 1); the statement ends with the object. Not
 * thread-safe: use it on the thread that holds its Database.
 */
class Statement {
public:
    explicit Statement(std::unique_ptr<StatementBackend> backend) : mBackend(std::move(backend)) {}
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    ~Statement();

    bool valid() const { return mBackend != nullptr; }

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);
    Statement& bindNull(int index);

    /// Runs one step: true while a row is available. A failure is logged and ends the rows.
    bool step();
    /// Runs the statement to its end; false (logged) when it failed.
    bool run();
    /// Whether a bind or a step failed (step() answers false then too).
    bool failed() const { return mFailed || !mBackend || mBackend->failed(); }

    /// Integer columns; a truth value reads as 1 or 0.
    std::int64_t columnInt(int index) const;
    std::string columnText(int index) const;
    bool columnIsNull(int index) const;

private:
    std::unique_ptr<StatementBackend> mBackend;
    bool mFailed = false; // a bind failed: the statement never runs
};

/**
 * One connection to the server's database: SQLite (SqliteDatabase) or PostgreSQL
 * (PostgresDatabase). Not thread-safe: one thread uses a connection at a time (the Store lends
 * its connections out one request at a time).
 */
class Database {
public:
    virtual ~Database() = default;

    /// Runs SQL text without parameters (schema, transactions); false (logged) on failure.
    virtual bool exec(const char* sql) = 0;
    /// Prepares a statement whose parameters are written "?"; an invalid statement (logged)
    /// when the SQL does not compile.
    virtual Statement prepare(const char* sql) = 0;
    Statement prepare(const std::string& sql) { return prepare(sql.c_str()); }

    /// The number of rows the last statement changed.
    virtual int changes() const = 0;

    /// BEGIN as a writer: SQLite takes the write lock at once (BEGIN IMMEDIATE), PostgreSQL
    /// begins and lets each statement lock the rows it writes.
    virtual bool begin() = 0;

    /// Whether the connection is usable; a broken one is opened again by reconnect().
    virtual bool healthy() const { return true; }
    virtual bool reconnect() { return healthy(); }

    /// What made a statement or command fail since clearFailure(): nothing, a full disk (or
    /// quota), a broken constraint (a unique value taken, a row referred to gone), or anything
    /// else.
    enum class Failure { None, DiskFull, Constraint, Other };
    Failure failure() const { return mFailure; }
    void clearFailure() { mFailure = Failure::None; }
    /// Records why a call failed; a full disk outweighs what else failed.
    void noteFailure(Failure failure) {
        if (failure == Failure::DiskFull || mFailure == Failure::None) mFailure = failure;
    }

private:
    Failure mFailure = Failure::None;
};

/// Runs a transaction: begun at construction, rolled back at the end unless commit() succeeded.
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
