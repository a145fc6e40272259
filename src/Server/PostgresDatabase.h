#pragma once

#include "Server/Database.h"

#include <string>

typedef struct pg_conn PGconn;

namespace Tarn::Server {

/**
 * One connection to a PostgreSQL database through libpq. Statements are sent with their values
 * as parameters (PQexecParams), never spliced into the SQL text; the "?" of the SQL become $1,
 * $2, ... A broken connection (a restarted database) is opened again by reconnect().
 */
class PostgresDatabase final : public Database {
public:
    PostgresDatabase() = default;
    ~PostgresDatabase() override;
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    /// Connects with a connection string ("postgresql://..." or "key=value ..."); false (logged,
    /// without a password) on failure.
    bool open(const std::string& connection);

    bool exec(const char* sql) override;
    Statement prepare(const char* sql) override;
    int changes() const override { return mChanges; }
    bool begin() override { return exec("BEGIN"); }
    bool healthy() const override;
    bool reconnect() override;

    /// A connection string as it may be shown: host, port, database and user, never a password.
    static std::string describe(const std::string& connection);
    /// Whether a connection string carries a password (which the process list then shows).
    static bool hasPassword(const std::string& connection);
    /// The SQL text with its "?" numbered as PostgreSQL's parameters ($1, $2, ...); a "?" inside
    /// a quoted literal or name stays.
    static std::string numberParameters(const char* sql);

    /// Records why a statement failed from its SQLSTATE code, and how many rows it changed.
    void noteState(const char* sqlState);
    void noteChanges(int rows) { mChanges = rows; }
    PGconn* connection() const { return mConn; }

private:
    bool prepareSession();

    PGconn* mConn = nullptr; // owned
    int mChanges = 0;
};

} // namespace Tarn::Server
