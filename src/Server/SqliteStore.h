#pragma once

#include "Server/Store.h"

#include <atomic>
#include <filesystem>

namespace Tarn::Server {

/**
 * The records in one SQLite file beside the server's contents: the embedded store of one server
 * (the data folder's lock keeps a second one away). One connection writes; a writing
 * transaction holds the whole file, so no row needs a lock of its own. Reads that need no
 * transaction go through connections of their own beside it (the file is in WAL mode, where
 * readers and the writer do not wait for each other).
 */
class SqliteStore final : public Store {
public:
    explicit SqliteStore(std::filesystem::path file) : Store(1), mFile(std::move(file)) {}

    bool shared() const override { return false; }
    std::string describe() const override { return mFile.string(); }
    int repairTexts() override;
    std::uint64_t databaseWork() override { return mSteps.load(std::memory_order_relaxed); }

protected:
    std::unique_ptr<Database> connect() override;
    std::unique_ptr<Database> connectReader() override;
    bool migrate(Database& db) override;
    const char* lockRows() const override { return ""; }
    const char* lockRowsSkippingHeld() const override { return ""; }
    const char* insertionOrder() const override { return "rowid"; }
    const char* emailMatches() const override { return "email = ?"; }
    bool lockName(Database&, const std::string&) override { return true; }
    bool checkFiles(Database& db) override;
    bool holdsTables() override;
    void relaxDurability(Database& db, bool relaxed) override;

private:
    bool upgrade(Database& db, std::int64_t fromVersion);

    std::filesystem::path mFile;
    std::atomic<std::uint64_t> mSteps{0};
};

} // namespace Tarn::Server
