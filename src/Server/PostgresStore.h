#pragma once

#include "Server/Store.h"

#include <string>

namespace Tarn::Server {

/**
 * The records in a PostgreSQL database that several servers use at once. Every state that
 * decides a reply is a row: a write holds the rows it depends on (a snapshot's, a project's, a
 * sign-in count's name) until its transaction ends, so the servers' requests interleave as one
 * server's would. A pool of connections serves the requests of one server.
 */
class PostgresStore final : public Store {
public:
    PostgresStore(std::string connection, int connections)
        : Store(connections), mConnection(std::move(connection)) {}

    bool shared() const override { return true; }
    std::string describe() const override;
    /// Nothing to repair: a PostgreSQL database keeps only well-formed UTF-8, and the files of
    /// earlier releases that did not check were all SQLite files.
    int repairTexts() override { return 0; }
    std::uint64_t databaseWork() override;

protected:
    std::unique_ptr<Database> connect() override;
    bool migrate(Database& db) override;
    const char* lockRows() const override { return " FOR UPDATE"; }
    const char* lockRowsSkippingHeld() const override { return " FOR UPDATE SKIP LOCKED"; }
    const char* insertionOrder() const override { return "seq"; }
    const char* emailMatches() const override { return "lower(email) = lower(?)"; }
    bool lockName(Database& db, const std::string& name) override;
    bool checkFiles(Database&) override { return true; }
    bool holdsTables() override;

private:
    std::string mConnection;
};

} // namespace Tarn::Server
