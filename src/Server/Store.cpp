#include "Server/Store.h"

#include "Server/Utf8Text.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/UUIDGenerator.h"

#include <fmt/core.h>

#include <algorithm>
#include <map>

namespace Tarn::Server {

namespace {

constexpr std::int64_t kSchemaVersion = 3;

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
    finished INTEGER NOT NULL DEFAULT 0,
    files INTEGER NOT NULL DEFAULT 0,
    missing INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS snapshots_project ON snapshots(project_id);
CREATE TABLE IF NOT EXISTS assets(
    id TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    checksum INTEGER NOT NULL,
    size INTEGER NOT NULL,
    content_hash TEXT NOT NULL,
    file TEXT NOT NULL,
    created INTEGER NOT NULL,
    missing INTEGER NOT NULL DEFAULT 0,
    UNIQUE(account_id, checksum, size, content_hash));
CREATE TABLE IF NOT EXISTS snapshot_entries(
    snapshot_id TEXT NOT NULL REFERENCES snapshots(id),
    path TEXT NOT NULL,
    checksum INTEGER NOT NULL,
    size INTEGER NOT NULL,
    asset_id TEXT REFERENCES assets(id),
    PRIMARY KEY(snapshot_id, path));
)sql";

/// Whether the snapshot "s" holds a stored file and waits for none, counted from its entries
/// (only the upgrades of older layouts, which kept no counts, need this).
constexpr const char* kAllStored =
        "(EXISTS(SELECT 1 FROM snapshot_entries e WHERE e.snapshot_id = s.id AND "
        "e.asset_id IS NOT NULL) AND NOT EXISTS(SELECT 1 FROM snapshot_entries e WHERE "
        "e.snapshot_id = s.id AND e.asset_id IS NULL))";

constexpr const char* kAssetColumns = "id, checksum, size, content_hash, file";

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
            !mDb.prepare((std::string("UPDATE snapshots AS s SET sealed = 1, finished = ") +
                          kAllStored +
                          " WHERE s.sealed = 0 AND EXISTS(SELECT 1 FROM snapshots n WHERE "
                          "n.project_id = s.project_id AND n.rowid > s.rowid)")
                                 .c_str())
                     .run()) {
            return false;
        }
    }
    if (fromVersion < 3) {
        // Snapshots keep the counts of their files and of those still waiting, and contents
        // whose file is gone are marked. Earlier releases listed an open snapshot as soon as
        // nothing it announced was missing; such snapshots were downloadable and stay so, as
        // finished ones.
        if (!mDb.exec("ALTER TABLE snapshots ADD COLUMN files INTEGER NOT NULL DEFAULT 0;"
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
    return transaction.commit();
}

Store::AddResult Store::addAccount(const std::string& email, const std::string& passwordHash,
                                   std::int64_t now) {
    std::lock_guard lock(mMutex);
    mDb.clearFailure();
    Statement find = mDb.prepare("SELECT id FROM accounts WHERE email = ?");
    if (find.bind(1, email).step()) return AddResult::Exists;
    Statement insert =
            mDb.prepare("INSERT INTO accounts(email, password_hash, created) VALUES(?, ?, ?)");
    if (insert.bind(1, email).bind(2, passwordHash).bind(3, now).run()) return AddResult::Added;
    return diskFull() ? AddResult::DiskFull : AddResult::Failed;
}

std::optional<Account> Store::findAccount(const std::string& email) {
    std::lock_guard lock(mMutex);
    Statement find = mDb.prepare("SELECT id, email, password_hash FROM accounts WHERE email = ?");
    if (!find.bind(1, email).step()) return std::nullopt;
    return Account{find.columnInt(0), find.columnText(1), find.columnText(2)};
}

Store::WriteResult Store::addSession(const std::string& tokenHash, std::int64_t accountId,
                                     std::int64_t now, std::int64_t expires) {
    std::lock_guard lock(mMutex);
    mDb.clearFailure();
    mDb.prepare("DELETE FROM sessions WHERE expires <= ?").bind(1, now).run();
    if (mDb.prepare("INSERT INTO sessions(token_hash, account_id, created, expires) "
                    "VALUES(?, ?, ?, ?)")
                .bind(1, tokenHash)
                .bind(2, accountId)
                .bind(3, now)
                .bind(4, expires)
                .run()) {
        return WriteResult::Done;
    }
    return diskFull() ? WriteResult::DiskFull : WriteResult::Failed;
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
    mDb.clearFailure();
    const auto failed = [this] {
        return diskFull() ? SnapshotResult::DiskFull : SnapshotResult::Failed;
    };
    Transaction transaction(mDb);
    if (!transaction.begun()) return failed();
    if (parent.empty()) {
        projectId = NewRecordId();
        if (!mDb.prepare("INSERT INTO projects(id, account_id, name, created) VALUES(?, ?, ?, ?)")
                     .bind(1, projectId)
                     .bind(2, accountId)
                     .bind(3, name)
                     .bind(4, now)
                     .run()) {
            return failed();
        }
    } else {
        Statement find = mDb.prepare("SELECT s.project_id FROM snapshots s JOIN projects p "
                                     "ON p.id = s.project_id WHERE s.id = ? AND p.account_id = ?");
        if (!find.bind(1, parent).bind(2, accountId).step()) return SnapshotResult::UnknownParent;
        projectId = find.columnText(0);
        // The earlier snapshots never change again; one left unfinished stays unlisted.
        if (!mDb.prepare("UPDATE projects SET name = ? WHERE id = ?")
                     .bind(1, name)
                     .bind(2, projectId)
                     .run() ||
            !mDb.prepare("UPDATE snapshots SET sealed = 1 WHERE project_id = ? AND sealed = 0")
                     .bind(1, projectId)
                     .run()) {
            return failed();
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
    if (!insert.run() || !transaction.commit()) return failed();
    return SnapshotResult::Created;
}

Page<ProjectRecord> Store::listProjects(std::int64_t accountId, std::size_t offset,
                                        std::size_t limit) {
    std::lock_guard lock(mMutex);
    Page<ProjectRecord> page;
    // One row more than asked tells whether another page follows.
    Statement rows = mDb.prepare(
            "SELECT p.id, p.name, s.id, s.description, a.email FROM snapshots s "
            "JOIN projects p ON p.id = s.project_id JOIN accounts a ON a.id = s.account_id "
            "WHERE p.account_id = ? AND s.finished = 1 "
            "ORDER BY p.name COLLATE NOCASE, p.created, p.id, s.created DESC, s.rowid DESC "
            "LIMIT ? OFFSET ?");
    rows.bind(1, accountId)
            .bind(2, static_cast<std::int64_t>(limit) + 1)
            .bind(3, static_cast<std::int64_t>(offset));
    std::size_t count = 0;
    while (rows.step()) {
        if (count == limit) {
            page.nextOffset = offset + limit;
            break;
        }
        ++count;
        std::string projectId = rows.columnText(0);
        if (page.items.empty() || page.items.back().id != projectId) {
            page.items.push_back({projectId, rows.columnText(1), {}});
        }
        page.items.back().snapshots.push_back({rows.columnText(2), projectId, rows.columnText(3),
                                               rows.columnText(4), true, true});
    }
    return page;
}

std::optional<SnapshotRecord> Store::findSnapshot(std::int64_t accountId, const std::string& id) {
    std::lock_guard lock(mMutex);
    Statement find = mDb.prepare(
            "SELECT s.id, s.project_id, s.description, a.email, s.finished, s.sealed "
            "FROM snapshots s JOIN projects p ON p.id = s.project_id "
            "JOIN accounts a ON a.id = s.account_id WHERE s.id = ? AND p.account_id = ?");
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
    mDb.clearFailure();
    Statement find =
            mDb.prepare("SELECT sealed, finished, files, missing FROM snapshots WHERE id = ?");
    if (!find.bind(1, snapshotId).step()) return FinishResult::Failed;
    bool sealed = find.columnInt(0) != 0;
    bool finished = find.columnInt(1) != 0;
    bool allStored = find.columnInt(2) > 0 && find.columnInt(3) == 0;
    if (sealed) return finished ? FinishResult::Finished : FinishResult::Incomplete;
    if (!allStored) return FinishResult::Incomplete;
    if (mDb.prepare("UPDATE snapshots SET sealed = 1, finished = 1 WHERE id = ?")
                .bind(1, snapshotId)
                .run()) {
        return FinishResult::Finished;
    }
    return diskFull() ? FinishResult::DiskFull : FinishResult::Failed;
}

Page<SnapshotEntry> Store::snapshotFiles(const std::string& snapshotId, std::size_t offset,
                                         std::size_t limit) {
    std::lock_guard lock(mMutex);
    Page<SnapshotEntry> page;
    Statement list = mDb.prepare("SELECT path, asset_id, checksum, size FROM snapshot_entries "
                                 "WHERE snapshot_id = ? AND asset_id IS NOT NULL ORDER BY path "
                                 "LIMIT ? OFFSET ?");
    list.bind(1, snapshotId)
            .bind(2, static_cast<std::int64_t>(limit) + 1)
            .bind(3, static_cast<std::int64_t>(offset));
    while (list.step()) {
        if (page.items.size() == limit) {
            page.nextOffset = offset + limit;
            break;
        }
        page.items.push_back({list.columnText(0), list.columnText(1),
                              static_cast<std::uint32_t>(list.columnInt(2)),
                              static_cast<std::uint64_t>(list.columnInt(3))});
    }
    return page;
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

Store::EntryResult Store::writeEntry(const std::string& snapshotId, const std::string& path,
                                     std::uint32_t checksum, std::uint64_t size,
                                     const std::string* assetId) {
    mDb.clearFailure();
    const auto failed = [this] { return diskFull() ? EntryResult::DiskFull : EntryResult::Failed; };
    Transaction transaction(mDb);
    if (!transaction.begun()) return failed();
    if (isSealed(snapshotId)) return EntryResult::Sealed;
    // What the path held before decides how the snapshot's counts move.
    Statement find = mDb.prepare("SELECT asset_id IS NULL FROM snapshot_entries "
                                 "WHERE snapshot_id = ? AND path = ?");
    bool existed = find.bind(1, snapshotId).bind(2, path).step();
    bool wasWaiting = existed && find.columnInt(0) != 0;
    Statement upsert = mDb.prepare(
            "INSERT INTO snapshot_entries(snapshot_id, path, checksum, size, asset_id) "
            "VALUES(?, ?, ?, ?, ?) ON CONFLICT(snapshot_id, path) DO UPDATE SET "
            "checksum = excluded.checksum, size = excluded.size, asset_id = excluded.asset_id");
    upsert.bind(1, snapshotId)
            .bind(2, path)
            .bind(3, static_cast<std::int64_t>(checksum))
            .bind(4, static_cast<std::int64_t>(size));
    if (assetId) {
        upsert.bind(5, *assetId);
    } else {
        upsert.bindNull(5);
    }
    const bool waiting = assetId == nullptr;
    const std::int64_t files = existed ? 0 : 1;
    const std::int64_t missing = (waiting ? 1 : 0) - (wasWaiting ? 1 : 0);
    if (!upsert.run() ||
        ((files != 0 || missing != 0) &&
         !mDb.prepare("UPDATE snapshots SET files = files + ?, missing = missing + ? WHERE id = ?")
                  .bind(1, files)
                  .bind(2, missing)
                  .bind(3, snapshotId)
                  .run()) ||
        !transaction.commit()) {
        return failed();
    }
    return EntryResult::Done;
}

Store::EntryResult Store::announceEntry(const std::string& snapshotId, const std::string& path,
                                        std::uint32_t checksum, std::uint64_t size) {
    std::lock_guard lock(mMutex);
    return writeEntry(snapshotId, path, checksum, size, nullptr);
}

Store::EntryResult Store::attachEntry(const std::string& snapshotId, const std::string& path,
                                      const AssetRecord& asset) {
    std::lock_guard lock(mMutex);
    return writeEntry(snapshotId, path, asset.checksum, asset.size, &asset.id);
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
    Statement find = mDb.prepare(fmt::format("SELECT {} FROM assets WHERE account_id = ? AND "
                                             "checksum = ? AND size = ? AND missing = 0",
                                             kAssetColumns)
                                         .c_str());
    find.bind(1, accountId)
            .bind(2, static_cast<std::int64_t>(checksum))
            .bind(3, static_cast<std::int64_t>(size));
    while (auto asset = readAsset(find)) assets.push_back(*asset);
    return assets;
}

std::optional<AssetRecord> Store::findAsset(std::int64_t accountId, const std::string& id) {
    std::lock_guard lock(mMutex);
    Statement find = mDb.prepare(
            fmt::format("SELECT {} FROM assets WHERE id = ? AND account_id = ?", kAssetColumns)
                    .c_str());
    find.bind(1, id).bind(2, accountId);
    return readAsset(find);
}

Store::WriteResult Store::addAsset(std::int64_t accountId, std::uint32_t checksum,
                                   std::uint64_t size, const std::string& contentHash,
                                   const std::string& fileName, std::int64_t now,
                                   AssetRecord& asset) {
    std::lock_guard lock(mMutex);
    mDb.clearFailure();
    // Content recorded before whose file went missing has it back now.
    bool written =
            mDb.prepare("INSERT INTO assets(id, account_id, checksum, size, content_hash, file, "
                        "created) VALUES(?, ?, ?, ?, ?, ?, ?) ON CONFLICT(account_id, checksum, "
                        "size, content_hash) DO UPDATE SET missing = 0, file = excluded.file "
                        "WHERE missing != 0")
                    .bind(1, NewRecordId())
                    .bind(2, accountId)
                    .bind(3, static_cast<std::int64_t>(checksum))
                    .bind(4, static_cast<std::int64_t>(size))
                    .bind(5, contentHash)
                    .bind(6, fileName)
                    .bind(7, now)
                    .run();
    if (!written) return diskFull() ? WriteResult::DiskFull : WriteResult::Failed;
    Statement find = mDb.prepare(fmt::format("SELECT {} FROM assets WHERE account_id = ? AND "
                                             "checksum = ? AND size = ? AND content_hash = ?",
                                             kAssetColumns)
                                         .c_str());
    find.bind(1, accountId)
            .bind(2, static_cast<std::int64_t>(checksum))
            .bind(3, static_cast<std::int64_t>(size))
            .bind(4, contentHash);
    auto found = readAsset(find);
    if (!found) return WriteResult::Failed;
    asset = *found;
    return WriteResult::Done;
}

int Store::markMissingAssets(const std::function<bool(const AssetRecord&)>& present) {
    std::lock_guard lock(mMutex);
    std::vector<std::pair<std::string, bool>> changed; // id, missing now
    int missing = 0;
    {
        Statement list =
                mDb.prepare(fmt::format("SELECT {}, missing FROM assets", kAssetColumns).c_str());
        while (list.step()) {
            AssetRecord asset{list.columnText(0), static_cast<std::uint32_t>(list.columnInt(1)),
                              static_cast<std::uint64_t>(list.columnInt(2)), list.columnText(3),
                              list.columnText(4)};
            bool gone = !present(asset);
            missing += gone;
            if (gone != (list.columnInt(5) != 0)) changed.emplace_back(asset.id, gone);
        }
    }
    if (changed.empty()) return missing;
    Transaction transaction(mDb);
    for (const auto& [id, gone] : changed) {
        mDb.prepare("UPDATE assets SET missing = ? WHERE id = ?")
                .bind(1, std::int64_t(gone))
                .bind(2, id)
                .run();
    }
    transaction.commit();
    return missing;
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
