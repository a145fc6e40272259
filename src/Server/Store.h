#pragma once

#include "Server/Database.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tarn::Server {

struct Account {
    std::int64_t id = 0;
    std::string email;
    std::string passwordHash;
};

struct SnapshotRecord {
    std::string id;
    std::string projectId;
    std::string description;
    std::string authorEmail;
    bool complete = false; ///< finished: listed and downloadable
    bool sealed = false;   ///< no file may be added or changed any more
};

struct ProjectRecord {
    std::string id;
    std::string name;
    std::vector<SnapshotRecord> snapshots; ///< newest first
};

struct AssetRecord {
    std::string id;
    std::uint32_t checksum = 0;
    std::uint64_t size = 0;
    std::string contentHash;
    std::string fileName; ///< under the asset folder (AssetFiles)
};

/// A file of a snapshot: attached to stored content, or announced (by checksum and size) and
/// still waiting for its upload (empty assetId).
struct SnapshotEntry {
    std::string path;
    std::string assetId;
    std::uint32_t checksum = 0;
    std::uint64_t size = 0;
};

/// One page of a list: its items, and where the next page starts when there is one.
template <typename Item> struct Page {
    std::vector<Item> items;
    std::optional<std::size_t> nextOffset;
};

/**
 * The server's records in one SQLite database: accounts, sessions, projects, snapshots, the
 * files of each snapshot and the stored asset contents of each account.
 *
 * A snapshot is complete once it is finished: every file announced to it is stored and it holds
 * at least one. Only complete snapshots are listed and served. A snapshot is sealed, and never
 * changes again, when it is finished or when a newer snapshot of its project is made; one sealed
 * before it was finished stays incomplete. Each snapshot row keeps the number of its files and of
 * those still waiting for content, so no request has to count them. Every lookup on behalf of a
 * client takes the account id, so a session only ever reaches its own account's records. Every
 * value reaches SQL as a bound parameter. Thread-safe: each operation holds the store's lock.
 */
class Store {
public:
    /// Opens or creates the database and its tables; false (logged) on failure.
    bool open(const std::filesystem::path& file);

    /// How a write ended: done, refused for a full disk (or quota), or failed otherwise.
    enum class WriteResult { Done, DiskFull, Failed };

    enum class AddResult { Added, Exists, DiskFull, Failed };
    AddResult addAccount(const std::string& email, const std::string& passwordHash,
                         std::int64_t now);
    /// The account of an e-mail (compared without regard to case).
    std::optional<Account> findAccount(const std::string& email);

    WriteResult addSession(const std::string& tokenHash, std::int64_t accountId, std::int64_t now,
                           std::int64_t expires);
    /// The account of a session that has not expired at now; its expiry moves to newExpiry once
    /// that is a tenth of the session's length (at most an hour) later than it was. An expired
    /// session is removed.
    std::optional<Account> useSession(const std::string& tokenHash, std::int64_t now,
                                      std::int64_t newExpiry);
    bool removeSession(const std::string& tokenHash);

    enum class SnapshotResult { Created, UnknownParent, DiskFull, Failed };
    /// Makes a new snapshot: in the project of the parent snapshot (which must belong to the
    /// account; the project takes the name and its earlier snapshots are sealed), or in a new
    /// project when parent is empty.
    SnapshotResult addSnapshot(std::int64_t accountId, const std::string& name,
                               const std::string& description, const std::string& parent,
                               std::int64_t now, std::string& projectId, std::string& snapshotId);
    /// The account's projects that have a complete snapshot, with their complete snapshots,
    /// ordered by name and each project's snapshots newest first: at most limit snapshots from
    /// the offset-th on. A project whose snapshots go on in the next page is in both pages.
    Page<ProjectRecord> listProjects(std::int64_t accountId, std::size_t offset, std::size_t limit);
    /// A snapshot of one of the account's projects, complete or not.
    std::optional<SnapshotRecord> findSnapshot(std::int64_t accountId, const std::string& id);
    /// The files of a snapshot whose content is stored, ordered by path: at most limit from the
    /// offset-th on.
    Page<SnapshotEntry> snapshotFiles(const std::string& snapshotId, std::size_t offset,
                                      std::size_t limit);
    /// The announced file of a snapshot at a path, attached or waiting.
    std::optional<SnapshotEntry> findEntry(const std::string& snapshotId, const std::string& path);

    enum class EntryResult { Done, Sealed, DiskFull, Failed };
    /// Records that a file of an unsealed snapshot waits for content of this checksum and size.
    EntryResult announceEntry(const std::string& snapshotId, const std::string& path,
                              std::uint32_t checksum, std::uint64_t size);
    /// Attaches stored content to the file of an unsealed snapshot at a path.
    EntryResult attachEntry(const std::string& snapshotId, const std::string& path,
                            const AssetRecord& asset);

    enum class FinishResult { Finished, Incomplete, DiskFull, Failed };
    /// Seals a snapshot as complete: Incomplete when it holds no file or an announced file is
    /// still missing, or when it was sealed incomplete before. Finishing twice is no error.
    FinishResult finishSnapshot(const std::string& snapshotId);

    /// The account's stored contents of a checksum and size whose file is there.
    std::vector<AssetRecord> findAssets(std::int64_t accountId, std::uint32_t checksum,
                                        std::uint64_t size);
    /// One of the account's stored contents.
    std::optional<AssetRecord> findAsset(std::int64_t accountId, const std::string& id);
    /// Records stored content for the account into asset, or answers the record it already has
    /// (whose file is there again from now on).
    WriteResult addAsset(std::int64_t accountId, std::uint32_t checksum, std::uint64_t size,
                         const std::string& contentHash, const std::string& fileName,
                         std::int64_t now, AssetRecord& asset);
    /// Every file name that a record refers to.
    std::set<std::string> assetFileNames();
    /// Asks of every stored content whether its file is there and records the answer: content
    /// whose file is gone is no longer offered to the bridge (findAssets) until it is uploaded
    /// again. Answers the number of contents whose file is missing.
    int markMissingAssets(const std::function<bool(const AssetRecord&)>& present);

    /// SQLite's own consistency check of the whole file.
    bool checkIntegrity();

    /// Rewrites stored texts that are not well-formed UTF-8 (written by earlier releases, which
    /// did not check), reading their stray bytes as Latin-1. Answers the number of rows changed.
    int repairTexts();

    /// The work the database has done so far (Database::statementSteps), for tools and tests.
    std::uint64_t statementSteps() const { return mDb.statementSteps(); }

private:
    std::optional<AssetRecord> readAsset(Statement& statement);
    bool upgrade(std::int64_t fromVersion);
    bool isSealed(const std::string& snapshotId);
    /// An entry's upsert with the snapshot's counts kept, in one transaction.
    EntryResult writeEntry(const std::string& snapshotId, const std::string& path,
                           std::uint32_t checksum, std::uint64_t size, const std::string* assetId);
    /// The result of a write that failed: a full disk or anything else.
    bool diskFull() const { return mDb.failure() == Database::Failure::DiskFull; }

    std::mutex mMutex;
    Database mDb; // guarded by mMutex
};

/// A new record id: a random UUID in its 36-character hexadecimal form.
std::string NewRecordId();

} // namespace Tarn::Server
