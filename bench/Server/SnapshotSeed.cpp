/*
 * Adds the copies through its own SQLite connection, as one transaction whose four statements are
 * prepared, bound and run in turn; the number of changed rows then tells whether the snapshot and
 * its source file existed.
 */
#include "SnapshotSeed.h"

#include <sqlite3.h>

namespace Tarn::Server::Bench {

bool AddSnapshotCopies(const std::filesystem::path& dataDir, const std::string& snapshotId,
                       const std::string& fromPath, int copies, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open((dataDir / "tessary.db").c_str(), &db) != SQLITE_OK) {
        // SQLite normally hands back a handle even when opening fails, so the message is read from
        // it before it is closed.
        error = sqlite3_errmsg(db);
        sqlite3_close(db);
        return false;
    }
    // Copy 205 becomes many/5/205.bin. The UPDATE follows the INSERT so that its totals include
    // the new rows.
    const std::string sql =
            "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(copies) +
            ") INSERT INTO snapshot_entries(snapshot_id, path, checksum, size, asset_id) "
            "SELECT e.snapshot_id, 'many/' || (n.i % 100) || '/' || n.i || '.bin', e.checksum, "
            "e.size, e.asset_id FROM n, snapshot_entries e WHERE e.snapshot_id = ?1 AND "
            "e.path = ?2; UPDATE snapshots SET files = (SELECT COUNT(*) FROM snapshot_entries "
            "WHERE snapshot_id = ?1), bytes = (SELECT SUM(size) FROM snapshot_entries WHERE "
            "snapshot_id = ?1) WHERE id = ?1; COMMIT;";
    // Statement by statement, each with the two values bound where it names them.
    const char* next = sql.c_str();
    bool ok = true;
    while (ok && *next) {
        sqlite3_stmt* statement = nullptr;
        const char* rest = nullptr;
        ok = sqlite3_prepare_v2(db, next, -1, &statement, &rest) == SQLITE_OK;
        if (ok && statement) {
            // This is the highest parameter index: 2 for the INSERT, 1 for the UPDATE, 0 for BEGIN
            // and COMMIT.
            const int parameters = sqlite3_bind_parameter_count(statement);
            if (parameters >= 1) {
                sqlite3_bind_text(statement, 1, snapshotId.c_str(), -1, SQLITE_TRANSIENT);
            }
            if (parameters >= 2) {
                sqlite3_bind_text(statement, 2, fromPath.c_str(), -1, SQLITE_TRANSIENT);
            }
            ok = sqlite3_step(statement) == SQLITE_DONE;
        }
        if (!ok) error = sqlite3_errmsg(db);
        sqlite3_finalize(statement);
        // Prepare compiles one statement and leaves rest at the following one; the loop ends at
        // the terminating null.
        next = rest;
    }
    // Three copies make four changes, three inserts and one update; an unknown fromPath leaves
    // only the update.
    if (ok && sqlite3_total_changes(db) < copies + 1) {
        ok = false;
        error = "no such snapshot or file";
    }
    // Closing rolls back a transaction that a failed statement left open.
    sqlite3_close(db);
    return ok;
}

} // namespace Tarn::Server::Bench
