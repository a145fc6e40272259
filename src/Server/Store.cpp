#include "Server/Store.h"

#include "Server/Utf8Text.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/UUIDGenerator.h"

#include <fmt/core.h>

#include <algorithm>
#include <map>

namespace Tarn::Server {

namespace {

constexpr std::int64_t kSchemaVersion = 2;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
    token_hash TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    created INTEGER NOT NULL,
    expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS projects(
    id TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    name TEXT NOT NULL,
    created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS projects_account ON projects(account_id);
CREATE TABLE IF NOT EXISTS snapshots(
    id TEXT PRIMARY KEY,
    project_id TEXT NOT NULL REFERENCES projects(id),
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    parent TEXT,
    description TEXT NOT NULL,
    created INTEGER NOT NULL,
    sealed INTEGER NOT NULL DEFAULT 0,
    finished INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS snapshots_project ON snapshots(project_id);
CREATE TABLE IF NOT EXISTS assets(
    id TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    checksum INTEGER NOT NULL,
    size INTEGER NOT NULL,
    content_hash TEXT NOT NULL,
    file TEXT NOT NULL,
    created INTEGER NOT NULL,
    UNIQUE(account_id, checksum, size, content_hash));
CREATE TABLE IF NOT EXISTS snapshot_entries(
    snapshot_id TEXT NOT NULL REFERENCES snapshots(id),
    path TEXT NOT NULL,
    checksum INTEGER NOT NULL,
    size INTEGER NOT NULL,
    asset_id TEXT REFERENCES assets(id),
    PRIMARY KEY(snapshot_id, path));
)sql";

/// Whether the snapshot "s" holds a stored file and waits for none.
constexpr const char* kAllStored =
        "(EXISTS(SELECT 1 FROM snapshot_entries e WHERE e.snapshot_id = s.id AND "
        "e.asset_id IS NOT NULL) AND NOT EXISTS(SELECT 1 FROM snapshot_entries e WHERE "
        "e.snapshot_id = s.id AND e.asset_id IS NULL))";

/// Whether the snapshot "s" is complete.
std::string completeSql() {
    return std::string("(s.finished = 1 OR (s.sealed = 0 AND ") + kAllStored + "))";
}

/// Seals the open snapshots of "s" chosen by a condition, each keeping whether it is complete.
std::string sealSql(const char* condition) {
    return std::string("UPDATE snapshots AS s SET sealed = 1, finished = ") + kAllStored +
           " WHERE s.sealed = 0 AND " + condition;
}

} // namespace

std::string NewRecordId() {
    UUID uuid = UUIDGenerator::Instance().Generate();
    const auto& b = uuid.bytes;
    return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-"
                       "{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                       b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                       b[12], b[13], b[14], b[15]);
}

bool Store::open(const std::filesystem::path& file) {
    std::lock_guard lock(mMutex);
    if (!mDb.open(file) || !mDb.exec(kSchema)) return false;
    // The layout's version, for the upgrades of later releases.
    std::int64_t found = 0;
    {
        Statement version = mDb.prepare("PRAGMA user_version");
        if (version.step()) found = version.columnInt(0);
    }
    if (found > kSchemaVersion) {
        Logger::Instance().Log(LogLevel::Fatal, "Store::open() -> {} was written by a newer server",
                               file);
        return false;
    }
    if (found > 0 && found < kSchemaVersion && !upgrade(found)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "Store::open() -> cannot upgrade {} from version {}", file, found);
        return false;
    }
    return mDb.exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
}

bool Store::upgrade(std::int64_t fromVersion) {
    Transaction transaction(mDb);
    if (!transaction.begun()) return false;
    if (fromVersion < 2) {
        // Snapshots learn whether they are sealed and finished. Every snapshot that a newer one
        // of its project follows is sealed as it stands; the newest of each stays open.
        if (!mDb.exec("ALTER TABLE snapshots ADD COLUMN sealed INTEGER NOT NULL DEFAULT 0;"
                      "ALTER TABLE snapshots ADD COLUMN finished INTEGER NOT NULL DEFAULT 0;") ||
            !mDb.prepare(sealSql("EXISTS(SELECT 1 FROM snapshots n WHERE n.project_id = "
                                 "s.project_id AND n.rowid > s.rowid)")
                                 .c_str())
                     .run()) {
            return false;
        }
    }
    return transaction.commit();
}

Store::AddResult Store::addAccount(const std::string& email, const std::string& passwordHash,
                                   std::int64_t now) {
    std::lock_guard lock(mMutex);
    Statement find = mDb.prepare("SELECT id FROM accounts WHERE email = ?");
    if (find.bind(1, email).step()) return AddResult::Exists;
    Statement insert =
            mDb.prepare("INSERT INTO accounts(email, password_hash, created) VALUES(?, ?, ?)");
    return insert.bind(1, email).bind(2, passwordHash).bind(3, now).run() ? AddResult::Added
                                                                          : AddResult::Failed;
}

std::optional<Account> Store::findAccount(const std::string& email) {
    std::lock_guard lock(mMutex);
    Statement find = mDb.prepare("SELECT id, email, password_hash FROM accounts WHERE email = ?");
    if (!find.bind(1, email).step()) return std::nullopt;
    return Account{find.columnInt(0), find.columnText(1), find.columnText(2)};
}

bool Store::addSession(const std::string& tokenHash, std::int64_t accountId, std::int64_t now,
                       std::int64_t expires) {
    std::lock_guard lock(mMutex);
    mDb.prepare("DELETE FROM sessions WHERE expires <= ?").bind(1, now).run();
    return mDb
            .prepare("INSERT INTO sessions(token_hash, account_id, created, expires) "
                     "VALUES(?, ?, ?, ?)")
            .bind(1, tokenHash)
            .bind(2, accountId)
            .bind(3, now)
            .bind(4, expires)
            .run();
}

std::optional<Account> Store::useSession(const std::string& tokenHash, std::int64_t now,
                                         std::int64_t newExpiry) {
    std::lock_guard lock(mMutex);
    Statement find = mDb.prepare("SELECT a.id, a.email, s.expires FROM sessions s "
                                 "JOIN accounts a ON a.id = s.account_id WHERE s.token_hash = ?");
    if (!find.bind(1, tokenHash).step()) return std::nullopt;
    if (find.columnInt(2) <= now) {
        mDb.prepare("DELETE FROM sessions WHERE token_hash = ?").bind(1, tokenHash).run();
        return std::nullopt;
    }
    Account account{find.columnInt(0), find.columnText(1), {}};
    // A busy session is not written at every request: only once its expiry would move by a
    // tenth of its length (at most an hour). The write waits for the disk.
    std::int64_t step = std::min<std::int64_t>(3600, (newExpiry - now) / 10);
    if (find.columnInt(2) <= newExpiry - step) {
        mDb.prepare("UPDATE sessions SET expires = ? WHERE token_hash = ?")
                .bind(1, newExpiry)
                .bind(2, tokenHash)
                .run();
    }
    return account;
}

bool Store::removeSession(const std::string& tokenHash) {
    std::lock_guard lock(mMutex);
    return mDb.prepare("DELETE FROM sessions WHERE token_hash = ?").bind(1, tokenHash).run() &&
           mDb.changes() > 0;
}

Store::SnapshotResult Store::addSnapshot(std::int64_t accountId, const std::string& name,
                                         const std::string& description, const std::string& parent,
                                         std::int64_t now, std::string& projectId,
                                         std::string& snapshotId) {
    std::lock_guard lock(mMutex);
    Transaction transaction(mDb);
    if (!transaction.begun()) return SnapshotResult::Failed;
    if (parent.empty()) {
        projectId = NewRecordId();
        if (!mDb.prepare("INSERT INTO projects(id, account_id, name, created) VALUES(?, ?, ?, ?)")
                     .bind(1, projectId)
                     .bind(2, accountId)
                     .bind(3, name)
                     .bind(4, now)
                     .run()) {
            return SnapshotResult::Failed;
        }
    } else {
        Statement find = mDb.prepare("SELECT s.project_id FROM snapshots s JOIN projects p "
                                     "ON p.id = s.project_id WHERE s.id = ? AND p.account_id = ?");
        if (!find.bind(1, parent).bind(2, accountId).step()) return SnapshotResult::UnknownParent;
        projectId = find.columnText(0);
        if (!mDb.prepare("UPDATE projects SET name = ? WHERE id = ?")
                     .bind(1, name)
                     .bind(2, projectId)
                     .run() ||
            !mDb.prepare(sealSql("s.project_id = ?").c_str()).bind(1, projectId).run()) {
            return SnapshotResult::Failed;
        }
    }
    snapshotId = NewRecordId();
    Statement insert = mDb.prepare("INSERT INTO snapshots(id, project_id, account_id, parent, "
                                   "description, created) VALUES(?, ?, ?, ?, ?, ?)");
    insert.bind(1, snapshotId).bind(2, projectId).bind(3, accountId);
    if (parent.empty()) {
        insert.bindNull(4);
    } else {
        insert.bind(4, parent);
    }
    insert.bind(5, description).bind(6, now);
    if (!insert.run() || !transaction.commit()) return SnapshotResult::Failed;
    return SnapshotResult::Created;
}

std::vector<ProjectRecord> Store::listProjects(std::int64_t accountId) {
    std::lock_guard lock(mMutex);
    std::vector<ProjectRecord> projects;
    std::map<std::string, std::size_t> indexOf;
    Statement list = mDb.prepare("SELECT id, name FROM projects WHERE account_id = ? "
                                 "ORDER BY name COLLATE NOCASE, created, id");
    list.bind(1, accountId);
    while (list.step()) {
        indexOf[list.columnText(0)] = projects.size();
        projects.push_back({list.columnText(0), list.columnText(1), {}});
    }
    Statement snapshots = mDb.prepare(
            ("SELECT s.id, s.project_id, s.description, a.email, s.sealed FROM snapshots s "
             "JOIN projects p ON p.id = s.project_id JOIN accounts a ON a.id = s.account_id "
             "WHERE p.account_id = ? AND " +
             completeSql() + " ORDER BY s.created DESC, s.rowid DESC")
                    .c_str());
    snapshots.bind(1, accountId);
    while (snapshots.step()) {
        auto it = indexOf.find(snapshots.columnText(1));
        if (it == indexOf.end()) continue;
        projects[it->second].snapshots.push_back({snapshots.columnText(0), snapshots.columnText(1),
                                                  snapshots.columnText(2), snapshots.columnText(3),
                                                  true, snapshots.columnInt(4) != 0});
    }
    // A project whose every snapshot is still being uploaded (or was left unfinished) is not shown.
    std::erase_if(projects, [](const ProjectRecord& project) { return project.snapshots.empty(); });
    return projects;
}

std::optional<SnapshotRecord> Store::findSnapshot(std::int64_t accountId, const std::string& id) {
    std::lock_guard lock(mMutex);
    Statement find = mDb.prepare(
            ("SELECT s.id, s.project_id, s.description, a.email, " + completeSql() +
             ", s.sealed FROM snapshots s JOIN projects p ON p.id = s.project_id "
             "JOIN accounts a ON a.id = s.account_id WHERE s.id = ? AND p.account_id = ?")
                    .c_str());
    if (!find.bind(1, id).bind(2, accountId).step()) return std::nullopt;
    return SnapshotRecord{find.columnText(0), find.columnText(1),     find.columnText(2),
                          find.columnText(3), find.columnInt(4) != 0, find.columnInt(5) != 0};
}

bool Store::isSealed(const std::string& snapshotId) {
    Statement find = mDb.prepare("SELECT sealed FROM snapshots WHERE id = ?");
    return !find.bind(1, snapshotId).step() || find.columnInt(0) != 0;
}

Store::FinishResult Store::finishSnapshot(const std::string& snapshotId) {
    std::lock_guard lock(mMutex);
    Statement find = mDb.prepare(("SELECT s.sealed, s.finished, " + std::string(kAllStored) +
                                  " FROM snapshots s WHERE s.id = ?")
                                         .c_str());
    if (!find.bind(1, snapshotId).step()) return FinishResult::Failed;
    bool sealed = find.columnInt(0) != 0;
    bool finished = find.columnInt(1) != 0;
    bool allStored = find.columnInt(2) != 0;
    if (sealed) return finished ? FinishResult::Finished : FinishResult::Incomplete;
    if (!allStored) return FinishResult::Incomplete;
    return mDb.prepare("UPDATE snapshots SET sealed = 1, finished = 1 WHERE id = ?")
                           .bind(1, snapshotId)
                           .run()
                   ? FinishResult::Finished
                   : FinishResult::Failed;
}

std::vector<SnapshotEntry> Store::snapshotFiles(const std::string& snapshotId) {
    std::lock_guard lock(mMutex);
    std::vector<SnapshotEntry> files;
    Statement list = mDb.prepare("SELECT path, asset_id, checksum, size FROM snapshot_entries "
                                 "WHERE snapshot_id = ? AND asset_id IS NOT NULL ORDER BY path");
    list.bind(1, snapshotId);
    while (list.step()) {
        files.push_back({list.columnText(0), list.columnText(1),
                         static_cast<std::uint32_t>(list.columnInt(2)),
                         static_cast<std::uint64_t>(list.columnInt(3))});
    }
    return files;
}

std::optional<SnapshotEntry> Store::findEntry(const std::string& snapshotId,
                                              const std::string& path) {
    std::lock_guard lock(mMutex);
    Statement find = mDb.prepare("SELECT path, asset_id, checksum, size FROM snapshot_entries "
                                 "WHERE snapshot_id = ? AND path = ?");
    if (!find.bind(1, snapshotId).bind(2, path).step()) return std::nullopt;
    return SnapshotEntry{find.columnText(0), find.columnText(1),
                         static_cast<std::uint32_t>(find.columnInt(2)),
                         static_cast<std::uint64_t>(find.columnInt(3))};
}

Store::EntryResult Store::announceEntry(const std::string& snapshotId, const std::string& path,
                                        std::uint32_t checksum, std::uint64_t size) {
    std::lock_guard lock(mMutex);
    if (isSealed(snapshotId)) return EntryResult::Sealed;
    return mDb.prepare("INSERT INTO snapshot_entries(snapshot_id, path, checksum, size, asset_id) "
                       "VALUES(?, ?, ?, ?, NULL) ON CONFLICT(snapshot_id, path) DO UPDATE SET "
                       "checksum = excluded.checksum, size = excluded.size, asset_id = NULL")
                           .bind(1, snapshotId)
                           .bind(2, path)
                           .bind(3, static_cast<std::int64_t>(checksum))
                           .bind(4, static_cast<std::int64_t>(size))
                           .run()
                   ? EntryResult::Done
                   : EntryResult::Failed;
}

Store::EntryResult Store::attachEntry(const std::string& snapshotId, const std::string& path,
                                      const AssetRecord& asset) {
    std::lock_guard lock(mMutex);
    if (isSealed(snapshotId)) return EntryResult::Sealed;
    return mDb.prepare("INSERT INTO snapshot_entries(snapshot_id, path, checksum, size, asset_id) "
                       "VALUES(?, ?, ?, ?, ?) ON CONFLICT(snapshot_id, path) DO UPDATE SET "
                       "checksum = excluded.checksum, size = excluded.size, "
                       "asset_id = excluded.asset_id")
                           .bind(1, snapshotId)
                           .bind(2, path)
                           .bind(3, static_cast<std::int64_t>(asset.checksum))
                           .bind(4, static_cast<std::int64_t>(asset.size))
                           .bind(5, asset.id)
                           .run()
                   ? EntryResult::Done
                   : EntryResult::Failed;
}

std::optional<AssetRecord> Store::readAsset(Statement& statement) {
    if (!statement.step()) return std::nullopt;
    return AssetRecord{statement.columnText(0), static_cast<std::uint32_t>(statement.columnInt(1)),
                       static_cast<std::uint64_t>(statement.columnInt(2)), statement.columnText(3),
                       statement.columnText(4)};
}

std::vector<AssetRecord> Store::findAssets(std::int64_t accountId, std::uint32_t checksum,
                                           std::uint64_t size) {
    std::lock_guard lock(mMutex);
    std::vector<AssetRecord> assets;
    Statement find = mDb.prepare("SELECT id, checksum, size, content_hash, file FROM assets "
                                 "WHERE account_id = ? AND checksum = ? AND size = ?");
    find.bind(1, accountId)
            .bind(2, static_cast<std::int64_t>(checksum))
            .bind(3, static_cast<std::int64_t>(size));
    while (auto asset = readAsset(find)) assets.push_back(*asset);
    return assets;
}

std::optional<AssetRecord> Store::findAsset(std::int64_t accountId, const std::string& id) {
    std::lock_guard lock(mMutex);
    Statement find = mDb.prepare("SELECT id, checksum, size, content_hash, file FROM assets "
                                 "WHERE id = ? AND account_id = ?");
    find.bind(1, id).bind(2, accountId);
    return readAsset(find);
}

std::optional<AssetRecord> Store::addAsset(std::int64_t accountId, std::uint32_t checksum,
                                           std::uint64_t size, const std::string& contentHash,
                                           const std::string& fileName, std::int64_t now) {
    std::lock_guard lock(mMutex);
    mDb.prepare("INSERT INTO assets(id, account_id, checksum, size, content_hash, file, created) "
                "VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING")
            .bind(1, NewRecordId())
            .bind(2, accountId)
            .bind(3, static_cast<std::int64_t>(checksum))
            .bind(4, static_cast<std::int64_t>(size))
            .bind(5, contentHash)
            .bind(6, fileName)
            .bind(7, now)
            .run();
    Statement find = mDb.prepare("SELECT id, checksum, size, content_hash, file FROM assets "
                                 "WHERE account_id = ? AND checksum = ? AND size = ? AND "
                                 "content_hash = ?");
    find.bind(1, accountId)
            .bind(2, static_cast<std::int64_t>(checksum))
            .bind(3, static_cast<std::int64_t>(size))
            .bind(4, contentHash);
    return readAsset(find);
}

std::set<std::string> Store::assetFileNames() {
    std::lock_guard lock(mMutex);
    std::set<std::string> names;
    Statement list = mDb.prepare("SELECT DISTINCT file FROM assets");
    while (list.step()) names.insert(list.columnText(0));
    return names;
}

bool Store::checkIntegrity() {
    std::lock_guard lock(mMutex);
    Statement check = mDb.prepare("PRAGMA integrity_check");
    return check.step() && check.columnText(0) == "ok";
}

int Store::repairTexts() {
    std::lock_guard lock(mMutex);
    const std::pair<const char*, const char*> columns[] = {
            {"accounts", "email"},
            {"projects", "name"},
            {"snapshots", "description"},
            {"snapshot_entries", "path"},
    };
    int repaired = 0;
    for (auto [table, column] : columns) {
        std::vector<std::pair<std::int64_t, std::string>> broken;
        Statement scan =
                mDb.prepare(fmt::format("SELECT rowid, {} FROM {}", column, table).c_str());
        while (scan.step()) {
            std::string text = scan.columnText(1);
            if (!IsValidUtf8(text)) broken.emplace_back(scan.columnInt(0), RepairUtf8(text));
        }
        // A repaired text that would clash with an existing one (a unique e-mail, a path of the
        // same snapshot) stays as it is: such a row is left for the administrator.
        for (const auto& [row, text] : broken) {
            Statement update = mDb.prepare(
                    fmt::format("UPDATE OR IGNORE {} SET {} = ? WHERE rowid = ?", table, column)
                            .c_str());
            if (update.bind(1, text).bind(2, row).run() && mDb.changes() > 0) ++repaired;
        }
    }
    return repaired;
}

} // namespace Tarn::Server
