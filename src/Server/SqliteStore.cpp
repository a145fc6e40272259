#include "Server/SqliteStore.h"

#include "Server/SqliteDatabase.h"
#include "Server/Utf8Text.h"
#include "Tarn/Core/Logger.h"

#include <fmt/core.h>

namespace Tarn::Server {

namespace {

constexpr std::int64_t kSqliteSchemaVersion = 7;

/// The tables of this release, made in a new file.
constexpr const char* kSqliteSchema = R"sql(
CREATE TABLE accounts(
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    created INTEGER NOT NULL,
    disabled INTEGER NOT NULL DEFAULT 0);
CREATE TABLE sessions(
    token_hash TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    created INTEGER NOT NULL,
    expires INTEGER NOT NULL,
    kind TEXT NOT NULL DEFAULT 'editor');
CREATE TABLE projects(
    id TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    name TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE INDEX projects_account ON projects(account_id);
CREATE TABLE snapshots(
    id TEXT PRIMARY KEY,
    project_id TEXT NOT NULL REFERENCES projects(id),
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    parent TEXT,
    description TEXT NOT NULL,
    created INTEGER NOT NULL,
    sealed INTEGER NOT NULL DEFAULT 0,
    finished INTEGER NOT NULL DEFAULT 0,
    files INTEGER NOT NULL DEFAULT 0,
    missing INTEGER NOT NULL DEFAULT 0,
    bytes INTEGER NOT NULL DEFAULT 0);
CREATE INDEX snapshots_project ON snapshots(project_id);
CREATE TABLE assets(
    id TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    checksum INTEGER NOT NULL,
    size INTEGER NOT NULL,
    content_hash TEXT NOT NULL,
    file TEXT NOT NULL,
    created INTEGER NOT NULL,
    missing INTEGER NOT NULL DEFAULT 0,
    touched INTEGER NOT NULL DEFAULT 0,
    UNIQUE(account_id, checksum, size, content_hash));
CREATE TABLE snapshot_entries(
    snapshot_id TEXT NOT NULL REFERENCES snapshots(id),
    path TEXT NOT NULL,
    checksum INTEGER NOT NULL,
    size INTEGER NOT NULL,
    asset_id TEXT REFERENCES assets(id),
    PRIMARY KEY(snapshot_id, path));
)sql";

/// What this release adds to the layout of version 3, and to a new file after kSqliteSchema.
constexpr const char* kVersion4Tables = R"sql(
CREATE INDEX sessions_account ON sessions(account_id);
CREATE INDEX sessions_expires ON sessions(expires);
CREATE TABLE shares(
    project_id TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    created INTEGER NOT NULL,
    PRIMARY KEY(project_id, account_id));
CREATE INDEX shares_account ON shares(account_id);
CREATE INDEX assets_fingerprint ON assets(checksum, size);
CREATE INDEX assets_file ON assets(file);
CREATE INDEX snapshot_entries_asset ON snapshot_entries(asset_id);
CREATE TABLE login_counters(
    key TEXT PRIMARY KEY,
    failures INTEGER NOT NULL,
    in_flight INTEGER NOT NULL,
    in_flight_until INTEGER NOT NULL,
    last_failure INTEGER NOT NULL,
    next_try INTEGER NOT NULL,
    failed_from TEXT NOT NULL);
CREATE TABLE asset_pins(
    id TEXT PRIMARY KEY,
    file TEXT NOT NULL,
    instance TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE INDEX asset_pins_file ON asset_pins(file);
CREATE TABLE meta(
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL);
)sql";

/// What version 5 adds to the layout of version 4: snapshots name the second parent a merge
/// joined in, and when their upload last wrote a file (an upload idle too long is abandoned).
constexpr const char* kSqliteVersion5 = R"sql(
ALTER TABLE snapshots ADD COLUMN merged_parent TEXT;
ALTER TABLE snapshots ADD COLUMN active INTEGER NOT NULL DEFAULT 0;
UPDATE snapshots SET active = created;
)sql";

/// What version 6 adds: a sign-in count names the servers whose sign-ins under way it counts, so
/// that those of a server found ended count no more.
constexpr const char* kSqliteVersion6 = R"sql(
ALTER TABLE login_counters ADD COLUMN in_flight_by TEXT NOT NULL DEFAULT '';
)sql";

/// What version 7 adds: an account may be an administrator (none is one after the upgrade).
constexpr const char* kSqliteVersion7 = R"sql(
ALTER TABLE accounts ADD COLUMN administrator INTEGER NOT NULL DEFAULT 0;
)sql";

/// Whether the snapshot "s" holds a stored file and waits for none, counted from its entries
/// (only the upgrades of older layouts, which kept no counts, need this).
constexpr const char* kAllStored =
        "(EXISTS(SELECT 1 FROM snapshot_entries e WHERE e.snapshot_id = s.id AND "
        "e.asset_id IS NOT NULL) AND NOT EXISTS(SELECT 1 FROM snapshot_entries e WHERE "
        "e.snapshot_id = s.id AND e.asset_id IS NULL))";

} // namespace

std::unique_ptr<Database> SqliteStore::connect() {
    auto db = std::make_unique<SqliteDatabase>(mSteps);
    if (!db->open(mFile)) return nullptr;
    return db;
}

void SqliteStore::relaxDurability(Database& db, bool relaxed) {
    // In WAL mode NORMAL syncs at checkpoints only: still whole after a crash, maybe older.
    db.exec(relaxed ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
}

bool SqliteStore::holdsTables() {
    std::error_code ec;
    if (!std::filesystem::exists(mFile, ec)) return false;
    Lease db = acquire();
    if (!db) return false;
    Statement find = db->prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = "
                                 "'meta'");
    return find.step();
}

std::unique_ptr<Database> SqliteStore::connectReader() {
    auto db = std::make_unique<SqliteDatabase>(mSteps);
    if (!db->open(mFile) || !db->exec("PRAGMA query_only=ON")) return nullptr;
    return db;
}

bool SqliteStore::migrate(Database& db) {
    // The layout's version, for the upgrades of later releases.
    std::int64_t found = 0;
    {
        Statement version = db.prepare("PRAGMA user_version");
        if (version.step()) found = version.columnInt(0);
    }
    if (found > kSqliteSchemaVersion) {
        Logger::Instance().Log(LogLevel::Fatal, "Store::open() -> {} was written by a newer server",
                               mFile);
        return false;
    }
    if (found == kSqliteSchemaVersion) return true;
    bool made = found == 0 ? db.exec(kSqliteSchema) && db.exec(kVersion4Tables) &&
                                     db.exec(kSqliteVersion5) && db.exec(kSqliteVersion6) &&
                                     db.exec(kSqliteVersion7)
                           : upgrade(db, found);
    if (!made) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "Store::open() -> cannot upgrade {} from version {}", mFile, found);
        return false;
    }
    // The store's id is made once, with the table that keeps it (version 4).
    return db.prepare("INSERT INTO meta(key, value) VALUES('store', ?) ON CONFLICT(key) DO "
                      "NOTHING")
                   .bind(1, newId())
                   .run() &&
           db.exec(("PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion)).c_str());
}

bool SqliteStore::upgrade(Database& db, std::int64_t fromVersion) {
    if (fromVersion < 2) {
        // Snapshots learn whether they are sealed and finished. Every snapshot that a newer one
        // of its project follows is sealed as it stands; the newest of each stays open.
        if (!db.exec("ALTER TABLE snapshots ADD COLUMN sealed INTEGER NOT NULL DEFAULT 0;"
                     "ALTER TABLE snapshots ADD COLUMN finished INTEGER NOT NULL DEFAULT 0;") ||
            !db.prepare(std::string("UPDATE snapshots AS s SET sealed = 1, finished = ") +
                        kAllStored +
                        " WHERE s.sealed = 0 AND EXISTS(SELECT 1 FROM snapshots n WHERE "
                        "n.project_id = s.project_id AND n.rowid > s.rowid)")
                     .run()) {
            return false;
        }
    }
    if (fromVersion < 3) {
        // Snapshots keep the counts of their files and of those still waiting, and contents
        // whose file is gone are marked. Earlier releases listed an open snapshot as soon as
        // nothing it announced was missing; such snapshots were downloadable and stay so, as
        // finished ones.
        if (!db.exec("ALTER TABLE snapshots ADD COLUMN files INTEGER NOT NULL DEFAULT 0;"
                     "ALTER TABLE snapshots ADD COLUMN missing INTEGER NOT NULL DEFAULT 0;"
                     "ALTER TABLE assets ADD COLUMN missing INTEGER NOT NULL DEFAULT 0;"
                     "UPDATE snapshots AS s SET "
                     "files = (SELECT COUNT(*) FROM snapshot_entries e "
                     "WHERE e.snapshot_id = s.id), "
                     "missing = (SELECT COUNT(*) FROM snapshot_entries e "
                     "WHERE e.snapshot_id = s.id AND e.asset_id IS NULL);"
                     "UPDATE snapshots SET sealed = 1, finished = 1 "
                     "WHERE sealed = 0 AND missing = 0 AND files > 0;")) {
            return false;
        }
    }
    // Accounts may be disabled, sessions belong to the editor or the accounts page, projects are
    // shared, snapshots keep their bytes, contents when they were last used; sign-in counts and
    // the pins of uploads under way are records, as a database several servers share needs.
    if (fromVersion < 4 &&
        !(db.exec("ALTER TABLE accounts ADD COLUMN disabled INTEGER NOT NULL DEFAULT 0;"
                  "ALTER TABLE sessions ADD COLUMN kind TEXT NOT NULL DEFAULT 'editor';"
                  "ALTER TABLE snapshots ADD COLUMN bytes INTEGER NOT NULL DEFAULT 0;"
                  "UPDATE snapshots AS s SET bytes = (SELECT COALESCE(SUM(e.size), 0) "
                  "FROM snapshot_entries e WHERE e.snapshot_id = s.id);"
                  "ALTER TABLE assets ADD COLUMN touched INTEGER NOT NULL DEFAULT 0;"
                  "UPDATE assets SET touched = created;") &&
          db.exec(kVersion4Tables))) {
        return false;
    }
    return (fromVersion >= 5 || db.exec(kSqliteVersion5)) &&
           (fromVersion >= 6 || db.exec(kSqliteVersion6)) && db.exec(kSqliteVersion7);
}

bool SqliteStore::checkFiles(Database& db) {
    Statement check = db.prepare("PRAGMA integrity_check");
    return check.step() && check.columnText(0) == "ok";
}

int SqliteStore::repairTexts() {
    Lease db = acquire();
    if (!db) return 0;
    const std::pair<const char*, const char*> columns[] = {
            {"accounts", "email"},
            {"projects", "name"},
            {"snapshots", "description"},
            {"snapshot_entries", "path"},
    };
    int repaired = 0;
    for (auto [table, column] : columns) {
        std::vector<std::pair<std::int64_t, std::string>> broken;
        Statement scan = db->prepare(fmt::format("SELECT rowid, {} FROM {}", column, table));
        while (scan.step()) {
            std::string text = scan.columnText(1);
            if (!IsValidUtf8(text)) broken.emplace_back(scan.columnInt(0), RepairUtf8(text));
        }
        // A repaired text that would clash with an existing one (a unique e-mail, a path of the
        // same snapshot) stays as it is: such a row is left for the administrator.
        for (const auto& [row, text] : broken) {
            Statement update = db->prepare(
                    fmt::format("UPDATE OR IGNORE {} SET {} = ? WHERE rowid = ?", table, column));
            if (update.bind(1, text).bind(2, row).run() && db->changes() > 0) ++repaired;
        }
    }
    return repaired;
}

} // namespace Tarn::Server
