#pragma once

#include "Server/ConnectionPool.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tarn::Server {

class Database;
class Statement;

struct Account {
    std::int64_t id = 0;
    std::string email;
    std::string passwordHash;
    bool disabled = false;
    /// May give accounts new passwords and name other administrators on the accounts page
    /// (which only staff accounts reach).
    bool administrator = false;
};

/// An account as the accounts page lists it.
struct AccountSummary {
    std::int64_t id = 0;
    std::string email;
    std::int64_t created = 0;
    bool disabled = false;
    int projects = 0; ///< projects it owns
    bool administrator = false;
};

/// Who a session belongs to: the editor's protocol, or the accounts page.
enum class SessionKind { Editor, Page };

struct SnapshotRecord {
    std::string id;
    std::string projectId;
    std::string description;
    std::string authorEmail;
    bool complete = false; ///< finished: listed and downloadable
    bool sealed = false;   ///< no file may be added or changed any more
    std::int64_t created = 0;
    std::int64_t files = 0;   ///< files announced or stored
    std::uint64_t bytes = 0;  ///< their sizes together
    std::string parent;       ///< the snapshot it was made on top of; empty for a project's first
    std::string mergedParent; ///< the other snapshot a merge joined into it; empty for none
};

/// What an account's upload asks for when it starts a snapshot.
struct SnapshotStart {
    std::string name;
    std::string description;
    /// The snapshot the author's project was downloaded from or last uploaded as; empty for a
    /// new project.
    std::string parent{};
    /// For a merged project, the other snapshot merged in (the author's own base, when parent
    /// is the newer version merged with); empty otherwise.
    std::string mergedParent{};
    std::int64_t now = 0;
    /// An unfinished snapshot of another account with no file written since before this is an
    /// abandoned upload and no longer holds others back.
    std::int64_t idleBefore = 0;
};

/// What starting a snapshot made, or who stood in its way.
struct SnapshotMade {
    std::string projectId;
    std::string snapshotId;
    std::string otherSnapshot; ///< the newer finished snapshot, or the one being uploaded
    std::string otherAuthor;   ///< its author's e-mail
};

struct ProjectRecord {
    std::string id;
    std::string name;
    std::vector<SnapshotRecord> snapshots; ///< newest first
};

/// A project as the accounts page lists it: its owner, whom it is shared with, every snapshot.
struct ProjectSummary {
    std::string id;
    std::string name;
    std::int64_t ownerId = 0;
    std::string ownerEmail;
    std::int64_t created = 0;
    std::vector<std::pair<std::int64_t, std::string>> sharedWith; ///< account id, e-mail
    std::vector<SnapshotRecord> snapshots;                        ///< newest first
};

/// Where a project stands in the list of every project: its name (compared without regard to
/// case), when it was made, and its id.
struct ProjectKey {
    std::string name;
    std::int64_t created = 0;
    std::string id;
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

/// The sign-in throttle's count under one key (LoginThrottle decides what the fields mean).
struct LoginCounter {
    int failures = 0;
    int inFlight = 0;
    /// Of inFlight, those of each server instance that counted them (the rest were counted by
    /// servers of earlier releases, which named none).
    std::map<std::string, int> inFlightBy;
    std::int64_t inFlightUntil = 0;
    std::int64_t lastFailure = 0;
    std::int64_t nextTry = 0;
    std::string failedFrom;
    friend bool operator==(const LoginCounter&, const LoginCounter&) = default;
};

/// One page of a list: its items, and where the next page starts when there is one.
template <typename Item> struct Page {
    std::vector<Item> items;
    std::optional<std::size_t> nextOffset;
};

/**
 * The server's records: accounts, sessions, sign-in counts, projects and whom they are shared
 * with, snapshots, the files of each snapshot and the stored asset contents. One interface, two
 * databases: SQLite, embedded in the data folder, for one server (SqliteStore), and PostgreSQL,
 * which several servers use at once (PostgresStore). Both keep the same records with the same
 * behaviour; every state that decides a reply lives in the database, so a session, a sign-in
 * count or a snapshot's completion seen by one server is seen by all.
 *
 * A snapshot is complete once it is finished: every file announced to it is stored and it holds
 * at least one. Only complete snapshots are listed and served. A snapshot is sealed, and never
 * changes again, when it is finished or when a newer snapshot of its project is made; one sealed
 * before it was finished stays incomplete. Each snapshot row keeps the number of its files, of
 * those still waiting for content and of their bytes, so no request has to count them.
 *
 * A project belongs to the account that made it and may be shared with other accounts; every
 * lookup on behalf of a client takes the account id and reaches only projects it owns or that
 * are shared with it, and contents it stored or that such a project holds. Every value reaches
 * SQL as a bound parameter. Thread-safe: each operation borrows a connection of its own.
 */
class Store {
public:
    virtual ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    /// The store a setting names: PostgreSQL for a connection string ("postgresql://..." or
    /// "postgres://..."), else the SQLite file "tessary.db" of the data folder. At most
    /// connections are open at once (SQLite keeps one).
    static std::unique_ptr<Store> make(const std::string& database,
                                       const std::filesystem::path& dataDir, int connections);
    /// Whether a setting names a PostgreSQL database.
    static bool isPostgres(const std::string& database);

    /// Connects, and creates or upgrades the tables to this release's layout in one
    /// transaction; false (logged) on failure, with nothing changed.
    bool open();
    /// Whether several servers may use the database at once.
    virtual bool shared() const = 0;
    /// The database as a log line may name it (never a password).
    virtual std::string describe() const = 0;

    /// How a write ended: done, refused for a full disk (or quota), or failed otherwise.
    enum class WriteResult { Done, DiskFull, Failed };

    // --- accounts and sessions ------------------------------------------------------------------

    enum class AddResult { Added, Exists, DiskFull, Failed };
    AddResult addAccount(const std::string& email, const std::string& passwordHash,
                         std::int64_t now, bool administrator = false);
    /// The account of an e-mail (compared without regard to case).
    std::optional<Account> findAccount(const std::string& email);
    std::optional<Account> findAccount(std::int64_t id);
    /// Every account, ordered by e-mail.
    std::vector<AccountSummary> listAccounts();
    /// Disables or enables an account; a disabled one's sessions end at once.
    WriteResult setAccountDisabled(std::int64_t id, bool disabled);
    /// Gives an account a new password hash; its sessions end at once.
    WriteResult setPasswordHash(std::int64_t id, const std::string& passwordHash);
    /// Makes an account an administrator, or an administrator no more.
    WriteResult setAdministrator(std::int64_t id, bool administrator);

    /// A sign-in's session goes in the light lane when the sign-in did (see updateLoginCounters).
    WriteResult addSession(const std::string& tokenHash, std::int64_t accountId, SessionKind kind,
                           std::int64_t now, std::int64_t expires,
                           RequestLane lane = RequestLane::Bulk);
    /// The enabled account of a session of that kind that has not expired at now; its expiry
    /// moves to newExpiry once that is a tenth of the session's length (at most an hour) later
    /// than it was. An expired session is removed. When the database cannot be asked,
    /// unavailable (if given) is set: the session may well be there.
    /// A light request's lookup (a ping, the check of a session alone) goes in the light lane,
    /// ahead of the bulk of the work.
    std::optional<Account> useSession(const std::string& tokenHash, SessionKind kind,
                                      std::int64_t now, std::int64_t newExpiry,
                                      bool* unavailable = nullptr,
                                      RequestLane lane = RequestLane::Bulk);
    bool removeSession(const std::string& tokenHash);
    /// Removes the sessions that expired before now.
    void removeExpiredSessions(std::int64_t now);

    /// Reads the sign-in counts of some keys (those without a count are absent), lets update
    /// change, add or remove them, and writes back what changed, all in one transaction that
    /// no other server's update of the same keys interleaves with. The light lane goes ahead of
    /// the other writers waiting (the sign-ins of an address that signed in to the account
    /// before, which guessers elsewhere must not hold back).
    WriteResult
    updateLoginCounters(const std::vector<std::string>& keys,
                        const std::function<void(std::map<std::string, LoginCounter>&)>& update,
                        RequestLane lane = RequestLane::Bulk);
    /// The sign-in counts of some keys as one moment saw them (those without a count are
    /// absent), read beside the writers rather than after them where the database allows;
    /// none when they cannot be read.
    std::optional<std::map<std::string, LoginCounter>>
    readLoginCounters(const std::vector<std::string>& keys);
    /// Removes the counts that no longer hold anyone back.
    void pruneLoginCounters(std::int64_t now, std::int64_t forgetSeconds);

    // --- projects and snapshots -----------------------------------------------------------------

    /// Created; UnknownParent: a parent (or merged parent) the account cannot reach, or one of
    /// another project; NewerVersion: a snapshot of the project finished after the parent;
    /// Uploading: another account's upload of the project is under way.
    enum class SnapshotResult { Created, UnknownParent, NewerVersion, Uploading, DiskFull, Failed };
    /// Makes a new snapshot by the account: in the project of the parent snapshot (a project
    /// the account owns or that is shared with it), or in a new project of the account when
    /// parent is empty. A snapshot is only made on top of the project's latest finished one,
    /// and only while no other account's upload of it is under way; the account's own earlier
    /// unfinished snapshots, and abandoned ones, are sealed. Only the owner's upload renames the
    /// project.
    SnapshotResult addSnapshot(std::int64_t accountId, const SnapshotStart& start,
                               SnapshotMade& made);
    /// The projects the account owns or that are shared with it and have a complete snapshot,
    /// with their complete snapshots, ordered by name and each project's snapshots newest first:
    /// at most limit snapshots from the offset-th on. A project whose snapshots go on in the
    /// next page is in both pages.
    Page<ProjectRecord> listProjects(std::int64_t accountId, std::size_t offset, std::size_t limit);
    /// The same list by key: at most limit snapshots that come after the one given in its order
    /// (nextOffset is set when more follow). Each page costs what it holds wherever it lies, and
    /// a project made or removed meanwhile neither repeats nor skips a snapshot. Nothing when the
    /// snapshot is not in the account's list (any more).
    std::optional<Page<ProjectRecord>>
    listProjectsAfter(std::int64_t accountId, const std::string& afterSnapshot, std::size_t limit);
    /// A snapshot of a project the account owns or that is shared with it, complete or not.
    std::optional<SnapshotRecord> findSnapshot(std::int64_t accountId, const std::string& id);
    /// The files of a snapshot whose content is stored, ordered by path: at most limit from the
    /// offset-th on.
    Page<SnapshotEntry> snapshotFiles(const std::string& snapshotId, std::size_t offset,
                                      std::size_t limit);
    /// The same list by key, as a whole list is streamed: at most limit files whose path comes
    /// after the one given (from the start when empty); nextOffset is set when more follow.
    /// Each page costs what it holds, wherever it lies in the list.
    Page<SnapshotEntry> snapshotFilesAfter(const std::string& snapshotId,
                                           const std::string& afterPath, std::size_t limit);
    /// The announced file of a snapshot at a path, attached or waiting.
    std::optional<SnapshotEntry> findEntry(const std::string& snapshotId, const std::string& path);

    /// Done; Sealed: the snapshot cannot change; Gone: the snapshot, or the content to attach,
    /// is no longer there (a project deleted, content collected meanwhile).
    enum class EntryResult { Done, Sealed, Gone, DiskFull, Failed };
    /// Records that a file of an unsealed snapshot waits for content of this checksum and size.
    EntryResult announceEntry(const std::string& snapshotId, const std::string& path,
                              std::uint32_t checksum, std::uint64_t size, std::int64_t now);
    /// Attaches stored content to the file of an unsealed snapshot at a path.
    EntryResult attachEntry(const std::string& snapshotId, const std::string& path,
                            const AssetRecord& asset, std::int64_t now);
    /// Records uploaded content for the account (or finds the record it has of it, whose file
    /// is there again from now on) and attaches it to the file of an unsealed snapshot at a
    /// path, in one transaction; the record goes into asset.
    EntryResult recordUpload(std::int64_t accountId, const std::string& snapshotId,
                             const std::string& path, std::uint32_t checksum, std::uint64_t size,
                             const std::string& contentHash, const std::string& fileName,
                             std::int64_t now, AssetRecord& asset);

    enum class FinishResult { Finished, Incomplete, Gone, DiskFull, Failed };
    /// Seals a snapshot as complete: Incomplete when it holds no file or an announced file is
    /// still missing, or when it was sealed incomplete before. Finishing twice is no error.
    FinishResult finishSnapshot(const std::string& snapshotId);

    /// Every project of every account, ordered by name (without regard to case), then by when
    /// and as which it was made, owners, shares and all snapshots included: at most limit
    /// projects from the first on, or after the place of a key (that of the last project of the
    /// page before, whether or not it is still there), so that a project added or deleted
    /// between pages neither repeats nor skips another. nextOffset is set when more follow.
    Page<ProjectSummary> listAllProjects(const std::optional<ProjectKey>& after, std::size_t limit);
    enum class ShareResult { Shared, AlreadyShared, NoSuchProject, Owner, DiskFull, Failed };
    /// Lets another account list, download and upload a project.
    ShareResult shareProject(const std::string& projectId, std::int64_t accountId,
                             std::int64_t now);
    /// Takes a share back; false when there was none.
    bool unshareProject(const std::string& projectId, std::int64_t accountId);
    /// Removes a project with its shares, snapshots and their files (the contents stay, for
    /// collectContents); false when there was no such project or it could not be removed.
    bool deleteProject(const std::string& projectId);

    // --- stored contents ------------------------------------------------------------------------

    /// The stored contents of a checksum and size, whose file is there, that an upload of the
    /// account into a project may reuse: its own first, then those the project's snapshots
    /// hold.
    std::vector<AssetRecord> findAssets(std::int64_t accountId, const std::string& projectId,
                                        std::uint32_t checksum, std::uint64_t size);
    /// Stored content that the account may download: its own, or one a snapshot of a project it
    /// owns or that is shared with it holds.
    std::optional<AssetRecord> findAsset(std::int64_t accountId, const std::string& id);
    /// Every file name that a record refers to.
    std::set<std::string> assetFileNames();
    /// Asks of every stored content whether its file is there and records the answer: content
    /// whose file is gone is no longer offered to the bridge (findAssets) until it is uploaded
    /// again. Answers the number of contents whose file is missing.
    int markMissingAssets(const std::function<bool(const AssetRecord&)>& present);

    /// Removes the records of stored contents that no snapshot's file refers to and that were
    /// not used since before (an upload that attached one, a bridge that offered one). Answers
    /// the file names whose last record went.
    std::vector<std::string> collectContents(std::int64_t before);

    /// A pin: an upload of the server instance is about to rely on a stored file of that name
    /// (moving its content there or finding it there) and record it; while it is there the
    /// file is not removed. Answers the pin's id, or empty (logged) on failure.
    std::string addPin(const std::string& fileName, const std::string& instance, std::int64_t now);
    void removePin(const std::string& id);
    /// Every pin as (file name, instance).
    std::vector<std::pair<std::string, std::string>> pins();
    /// Removes the pins of an instance that has ended.
    void removePins(const std::string& instance);
    /// Whether a record or a pin names a file.
    bool fileInUse(const std::string& fileName);

    // --- the database itself --------------------------------------------------------------------

    /// A value kept with the records of a database that holds them already, read without
    /// making anything (no table, no file): empty when there are none yet.
    std::optional<std::string> existingMetaValue(const std::string& key);

    /// A value kept with the records (what the data folder was bound to, and the like).
    std::optional<std::string> metaValue(const std::string& key);
    WriteResult setMetaValue(const std::string& key, const std::string& value);

    /// The database's own consistency check, that every snapshot's counts match its files, and
    /// that every finished snapshot is sealed and misses nothing.
    bool checkIntegrity();
    /// Rewrites stored texts that are not well-formed UTF-8 (written by earlier releases, which
    /// did not check), reading their stray bytes as Latin-1. Answers the number of rows changed.
    virtual int repairTexts() = 0;

    /// The work the database has done so far, for tools and tests: SQLite's virtual-machine
    /// steps, PostgreSQL's buffer accesses (from its pg_stat_statements statistics, 0 where they
    /// are not installed). Both grow with the rows a query visits.
    virtual std::uint64_t databaseWork() = 0;

protected:
    explicit Store(int connections);

    /// A new connection to the database; null (logged) on failure.
    virtual std::unique_ptr<Database> connect() = 0;
    /// A new connection that only reads, beside the one writer of a database that has a single
    /// writer (SQLite); null where every connection may write (the pool serves reads too).
    virtual std::unique_ptr<Database> connectReader();
    /// Creates or upgrades the tables inside the open transaction; false (logged) on failure.
    virtual bool migrate(Database& db) = 0;
    /// What ends a SELECT that locks the rows it reads until the transaction ends ("" where a
    /// writing transaction holds the whole database), and the same skipping rows others hold.
    virtual const char* lockRows() const = 0;
    virtual const char* lockRowsSkippingHeld() const = 0;
    /// The column that orders rows as they were inserted.
    virtual const char* insertionOrder() const = 0;
    /// The condition that column "email" equals the e-mail bound there, without regard to case.
    virtual const char* emailMatches() const = 0;
    /// Holds a name until the transaction ends, so that no other server's transaction holding
    /// the same name runs meanwhile (nothing where a writing transaction holds the database).
    virtual bool lockName(Database& db, const std::string& name) = 0;
    /// Lets the connection's commits end before they are on the disk (relaxed), or makes them
    /// wait for it again; nothing where the database decides that itself.
    virtual void relaxDurability(Database&, bool) {}
    /// Whether the database holds this server's tables already (asked without making any).
    virtual bool holdsTables() = 0;
    /// The database's own check of its files (true where the database keeps them itself).
    virtual bool checkFiles(Database& db) = 0;

    /// A connection lent for one operation, given back when the lease ends.
    class Lease {
    public:
        Lease() = default;
        Lease(ConnectionPool& pool, std::unique_ptr<Database> db);
        Lease(Lease&& other) noexcept = default;
        ~Lease();
        explicit operator bool() const { return mDb != nullptr; }
        Database& operator*() const { return *mDb; }
        Database* operator->() const { return mDb.get(); }

    private:
        ConnectionPool* mPool = nullptr;
        std::unique_ptr<Database> mDb;
    };
    /// A connection of the pool, waiting while every one the lane may take is lent (light
    /// operations are served first, and a pool of four or more keeps a quarter of its
    /// connections for them); empty (logged) when none can be made.
    Lease acquire(RequestLane lane = RequestLane::Bulk);
    /// A connection for reading alone: one of the readers where the database has them (two of
    /// them for light operations alone), else one of the pool.
    Lease acquireReader(RequestLane lane = RequestLane::Bulk);

    /// A new random id in UUID form (also the store's and the data folder's ids).
    static std::string newId();

private:
    std::optional<AssetRecord> readAsset(Statement& statement);
    /// An entry's upsert with the snapshot's counts kept, in the open transaction.
    EntryResult writeEntry(Database& db, const std::string& snapshotId, const std::string& path,
                           std::uint32_t checksum, std::uint64_t size, const std::string* assetId,
                           std::int64_t now);

    static constexpr int kMaxReaders = 8;
    static constexpr int kLightReaders = 2;
    ConnectionPool mWriters;
    std::unique_ptr<ConnectionPool> mLightWriters; // none beside a single writer
    ConnectionPool mReaders;
    ConnectionPool mLightReaders;
};

/// A new record id: a random UUID in its 36-character hexadecimal form.
std::string NewRecordId();

} // namespace Tarn::Server
