/*
 * Keeps accounts, sessions, sign-in counts, projects and stored contents in SQL that two kinds of
 * database share, with the differences spliced in through virtual functions such as lockRows().
 * Each operation leases a connection from a pool and gives it back on return; open() has to come
 * first, since it makes the tables. An upload starts with addSnapshot(), fills in its entries
 * through writeEntry(), which also moves the counts kept on the snapshot's row, and ends in
 * finishSnapshot(), which decides by those counts. Entries change only while the snapshot is
 * unsealed. Contents that lose their last entry stay until collectContents() drops them.
 */
#include "Server/Store.h"

#include "Server/Database.h"
#include "Server/PostgresStore.h"
#include "Server/SqliteStore.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Core/UUIDGenerator.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>

namespace Tarn::Server {

namespace {

// readAsset() reads these by position, and markMissingAssets() appends a sixth column after them,
// so a change of order or number has to be made in all three places.
constexpr const char* kAssetColumns = "id, checksum, size, content_hash, file";

/// Whether the project "p" is the account's or shared with it; binds the account id twice.
constexpr const char* kReachable =
        "(p.account_id = ? OR EXISTS(SELECT 1 FROM shares sh WHERE sh.project_id = p.id AND "
        "sh.account_id = ?))";

// These words are stored in sessions.kind and compared in useSession(). "editor" is also the
// column's default in the SQLite schema, so sessions from before the column existed count as
// editor sessions.
const char* kindName(SessionKind kind) { return kind == SessionKind::Page ? "page" : "editor"; }

} // namespace

// Writes 16 bytes as 36 characters of lowercase hex, grouped 8-4-4-4-12. Each byte is padded to
// two digits (0x0a becomes "0a"), so ids all have the same length. Projects, snapshots, assets and
// pins use them as primary keys.
std::string NewRecordId() {
    UUID uuid = UUIDGenerator::Instance().Generate();
    const auto& b = uuid.bytes;
    return fmt::format("{:02x}{:02x}{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-{:02x}{:02x}-"
                       "{:02x}{:02x}{:02x}{:02x}{:02x}{:02x}",
                       b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                       b[12], b[13], b[14], b[15]);
}

// --- the store and its connections --------------------------------------------------------------

namespace {

/// The connections of a pool of most that light operations keep for themselves.
int LightShare(int most) { return most >= 4 ? most / 4 : 0; }

} // namespace

// Splits the writing connections: 10 become 8 ordinary and 2 light ones, 3 stay 3 ordinary, and 0
// or less still gives 1. The lambdas call virtual functions that reach the derived store only once
// it is constructed, so no pool may open a connection while this constructor runs.
Store::Store(int connections)
    : mWriters(
              std::max(connections, 1) - LightShare(connections), [this] { return connect(); },
              false),
      mReaders(
              kMaxReaders - kLightReaders, [this] { return connectReader(); }, true),
      mLightReaders(
              kLightReaders, [this] { return connectReader(); }, true) {
    // Below 4 connections mLightWriters stays null, and acquire() sends light requests to the
    // ordinary writers.
    if (LightShare(connections) > 0) {
        mLightWriters = std::make_unique<ConnectionPool>(
                LightShare(connections), [this] { return connect(); }, false);
    }
}

Store::~Store() = default;

// rfind() with position 0 tests the start of the string only. The match is case-sensitive, and
// whatever does not match is treated as the SQLite case by make().
bool Store::isPostgres(const std::string& database) {
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

// For SQLite neither the database string nor the number of connections is used: the file has a
// fixed name in the data folder, and SqliteStore sets its own single writer.
std::unique_ptr<Store> Store::make(const std::string& database,
                                   const std::filesystem::path& dataDir, int connections) {
    if (isPostgres(database)) return std::make_unique<PostgresStore>(database, connections);
    return std::make_unique<SqliteStore>(dataDir / "tessary.db");
}

std::string Store::newId() { return NewRecordId(); }

// Owns the connection until destroyed, then returns it to the pool, which therefore has to outlive
// the lease. The pool may have had no connection to give, so callers test the lease before using
// it. Statements are declared after their lease, which means they are destroyed first and the
// connection goes back with none of them open.
Store::Lease::Lease(ConnectionPool& pool, std::unique_ptr<Database> db)
    : mPool(&pool), mDb(std::move(db)) {}

Store::Lease::~Lease() {
    if (mDb) mPool->giveBack(std::move(mDb));
}

// The default for a store without separate readers: null makes acquireReader() fall back to the
// writers' pool. SqliteStore overrides it.
std::unique_ptr<Database> Store::connectReader() { return nullptr; }

// For reads that need no transaction. The connection may be another one than the writer's, so it
// does not see what an open transaction has written but not committed.
Store::Lease Store::acquireReader(RequestLane lane) {
    ConnectionPool& readers = lane == RequestLane::Light ? mLightReaders : mReaders;
    if (std::unique_ptr<Database> reader = readers.take(lane))
        return Lease(readers, std::move(reader));
    // No readers of their own (or none can be opened now): the pool serves the read.
    return acquire(lane);
}

// The lease can come back empty. A method that already holds one should not ask for another: a
// SQLite store has a single writing connection, and the first lease would be holding it.
Store::Lease Store::acquire(RequestLane lane) {
    ConnectionPool& pool = lane == RequestLane::Light && mLightWriters ? *mLightWriters : mWriters;
    return Lease(pool, pool.take(lane));
}

// Runs on each start; migrate() finds out for itself whether there is anything to do. The layout
// changes and the new version number are committed together, so a start that fails halfway does
// not leave a half-upgraded layout marked as current.
bool Store::open() {
    Lease db = acquire();
    if (!db) return false;
    Transaction transaction(*db);
    if (!transaction.begun() || !migrate(*db)) return false;
    return transaction.commit();
}

namespace {

// Only a full disk is told apart. Other failures, a broken constraint included, come out as
// Failed, so callers to whom a constraint matters look at failure() themselves.
Store::WriteResult writeFailure(const Database& db) {
    return db.failure() == Database::Failure::DiskFull ? Store::WriteResult::DiskFull
                                                       : Store::WriteResult::Failed;
}

bool diskFull(const Database& db) { return db.failure() == Database::Failure::DiskFull; }

/// A count's sign-ins under way by server instance, as the column keeps them: "ID N" pairs
/// separated by ";" (instance ids are UUIDs). What does not read as such a pair is dropped.
std::map<std::string, int> readInFlightBy(const std::string& text) {
    std::map<std::string, int> counts;
    std::size_t start = 0;
    // With "A 2;B x;A 1" the middle pair is dropped and the two of A add up, giving A = 3. A last
    // pair without ";" is read too: end becomes the text's size, and start then passes it, which
    // ends the loop.
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string_view pair(text.data() + start, end - start);
        std::size_t blank = pair.find(' ');
        int count = 0;
        // A blank at position 0 would mean an empty instance id, so such a pair is dropped.
        if (blank != std::string_view::npos && blank > 0) {
            auto [next, error] =
                    std::from_chars(pair.data() + blank + 1, pair.data() + pair.size(), count);
            // The number has to fill the rest of the pair and be above zero: "A 2x", "A 0", "A -1"
            // and a number too large for an int are all dropped.
            if (error == std::errc() && next == pair.data() + pair.size() && count > 0) {
                counts[std::string(pair.substr(0, blank))] += count;
            }
        }
        start = end + 1;
    }
    return counts;
}

// The reverse of readInFlightBy(). Counts of zero or less are left out, so A = 2, B = 0, C = 1
// gives "A 2;C 1". The map's order makes equal counts give equal text.
std::string writeInFlightBy(const std::map<std::string, int>& counts) {
    std::string text;
    for (const auto& [instance, count] : counts) {
        if (count <= 0) continue;
        if (!text.empty()) text += ';';
        text += instance + " " + std::to_string(count);
    }
    return text;
}

/// The counts of some keys, in one statement (so of one moment); false when they could not be
/// read.
bool readCounters(Database& db, const std::vector<std::string>& keys,
                  std::map<std::string, LoginCounter>& counters) {
    // The text below has one placeholder from the start, which an empty list would leave without a
    // value.
    if (keys.empty()) return true;
    std::string sql = "SELECT key, failures, in_flight, in_flight_until, last_failure, next_try, "
                      "failed_from, in_flight_by FROM login_counters WHERE key IN (?";
    // One placeholder for each further key: three keys give "IN (?, ?, ?)", bound as 1 to 3.
    for (std::size_t i = 1; i < keys.size(); ++i) sql += ", ?";
    sql += ")";
    Statement find = db.prepare(sql);
    for (std::size_t i = 0; i < keys.size(); ++i) find.bind(static_cast<int>(i) + 1, keys[i]);
    while (find.step()) {
        // The values follow the order of LoginCounter's fields, not that of the columns, which is
        // why column 7 is read before column 3. Keys without a row get no entry in the map.
        counters[find.columnText(0)] = {static_cast<int>(find.columnInt(1)),
                                        static_cast<int>(find.columnInt(2)),
                                        readInFlightBy(find.columnText(7)),
                                        find.columnInt(3),
                                        find.columnInt(4),
                                        find.columnInt(5),
                                        find.columnText(6)};
    }
    // The loop also ends on an error, possibly with some counters already filled in; on false the
    // caller has to discard the map.
    return !find.failed();
}

} // namespace

// --- accounts and sessions ----------------------------------------------------------------------

Store::AddResult Store::addAccount(const std::string& email, const std::string& passwordHash,
                                   std::int64_t now, bool administrator) {
    // Tells an address already taken (Exists) from a failed write. The password arrives hashed and
    // is stored as given.
    Lease db = acquire();
    if (!db) return AddResult::Failed;
    // This look-up answers the usual case; the UNIQUE constraint on the column is what decides
    // when two servers add the same address at once. The comparison comes from emailMatches(): in
    // SQLite a plain "=" that ignores the case of ASCII letters through the column's NOCASE
    // collation.
    Statement find = db->prepare(fmt::format("SELECT id FROM accounts WHERE {}", emailMatches()));
    if (find.bind(1, email).step()) return AddResult::Exists;
    Statement insert = db->prepare("INSERT INTO accounts(email, password_hash, created, "
                                   "administrator) VALUES(?, ?, ?, ?)");
    if (insert.bind(1, email)
                .bind(2, passwordHash)
                .bind(3, now)
                .bind(4, std::int64_t(administrator))
                .run()) {
        return AddResult::Added;
    }
    // Another server added the same e-mail a moment before.
    if (db->failure() == Database::Failure::Constraint) return AddResult::Exists;
    return diskFull(*db) ? AddResult::DiskFull : AddResult::Failed;
}

namespace {

// readAccount() reads these by position, so both have to change together.
constexpr const char* kAccountColumns = "id, email, password_hash, disabled, administrator";

// Takes the step itself, so it expects a statement that is bound but not yet stepped. No row and a
// failed read both give nullopt.
std::optional<Account> readAccount(Statement& find) {
    if (!find.step()) return std::nullopt;
    return Account{find.columnInt(0), find.columnText(1), find.columnText(2),
                   find.columnInt(3) != 0, find.columnInt(4) != 0};
}

} // namespace

// Disabled accounts are found as well, with their flag set; the caller has to look at it. Nullopt
// can also mean that the database could not be asked.
std::optional<Account> Store::findAccount(const std::string& email) {
    Lease db = acquireReader();
    if (!db) return std::nullopt;
    Statement find = db->prepare(
            fmt::format("SELECT {} FROM accounts WHERE {}", kAccountColumns, emailMatches()));
    find.bind(1, email);
    return readAccount(find);
}

// Like the search by e-mail, this does not leave out disabled accounts.
std::optional<Account> Store::findAccount(std::int64_t id) {
    Lease db = acquireReader();
    if (!db) return std::nullopt;
    Statement find =
            db->prepare(fmt::format("SELECT {} FROM accounts WHERE id = ?", kAccountColumns));
    find.bind(1, id);
    return readAccount(find);
}

// Projects are counted in a subquery, so an account without any is listed with 0; projects merely
// shared with it are not counted. The id settles the order of addresses that differ only in case.
// An empty list can also mean that no connection was to be had.
std::vector<AccountSummary> Store::listAccounts() {
    std::vector<AccountSummary> accounts;
    Lease db = acquire();
    if (!db) return accounts;
    Statement list = db->prepare(
            "SELECT a.id, a.email, a.created, a.disabled, (SELECT COUNT(*) FROM projects p "
            "WHERE p.account_id = a.id), a.administrator FROM accounts a ORDER BY "
            "lower(a.email), a.id");
    while (list.step()) {
        accounts.push_back({list.columnInt(0), list.columnText(1), list.columnInt(2),
                            list.columnInt(3) != 0, static_cast<int>(list.columnInt(4)),
                            list.columnInt(5) != 0});
    }
    return accounts;
}

// Disabling also deletes the account's sessions in the same transaction, so it does not end up
// disabled with sessions left over; enabling brings none back. changes() is asked between the two
// statements because the DELETE would replace the count. An unknown id changes no row and is not
// reported as Done.
Store::WriteResult Store::setAccountDisabled(std::int64_t id, bool disabled) {
    Lease db = acquire();
    if (!db) return WriteResult::Failed;
    Transaction transaction(*db);
    if (!transaction.begun() ||
        !db->prepare("UPDATE accounts SET disabled = ? WHERE id = ?")
                 .bind(1, std::int64_t(disabled))
                 .bind(2, id)
                 .run() ||
        db->changes() == 0 ||
        (disabled && !db->prepare("DELETE FROM sessions WHERE account_id = ?").bind(1, id).run()) ||
        !transaction.commit()) {
        return writeFailure(*db);
    }
    return WriteResult::Done;
}

// The new hash and the end of the account's sessions, of both kinds, are committed together, so no
// session opened with the old password outlives it. As above, changes() has to be read before the
// DELETE, and an unknown id is not Done.
Store::WriteResult Store::setPasswordHash(std::int64_t id, const std::string& passwordHash) {
    Lease db = acquire();
    if (!db) return WriteResult::Failed;
    Transaction transaction(*db);
    if (!transaction.begun() ||
        !db->prepare("UPDATE accounts SET password_hash = ? WHERE id = ?")
                 .bind(1, passwordHash)
                 .bind(2, id)
                 .run() ||
        db->changes() == 0 ||
        !db->prepare("DELETE FROM sessions WHERE account_id = ?").bind(1, id).run() ||
        !transaction.commit()) {
        return writeFailure(*db);
    }
    return WriteResult::Done;
}

// A single statement needs no transaction of its own. Sessions can stay, because useSession()
// reads the flag from the account each time, so the change shows at the next request.
Store::WriteResult Store::setAdministrator(std::int64_t id, bool administrator) {
    Lease db = acquire();
    if (!db) return WriteResult::Failed;
    if (!db->prepare("UPDATE accounts SET administrator = ? WHERE id = ?")
                 .bind(1, std::int64_t(administrator))
                 .bind(2, id)
                 .run() ||
        db->changes() == 0) {
        return writeFailure(*db);
    }
    return WriteResult::Done;
}

// Only the hash of the token is stored. A hash that already exists, or an account that is gone,
// breaks a constraint and comes back as Failed.
Store::WriteResult Store::addSession(const std::string& tokenHash, std::int64_t accountId,
                                     SessionKind kind, std::int64_t now, std::int64_t expires,
                                     RequestLane lane) {
    Lease db = acquire(lane);
    if (!db) return WriteResult::Failed;
    if (db->prepare("INSERT INTO sessions(token_hash, account_id, created, expires, kind) "
                    "VALUES(?, ?, ?, ?, ?)")
                .bind(1, tokenHash)
                .bind(2, accountId)
                .bind(3, now)
                .bind(4, expires)
                .bind(5, kindName(kind))
                .run()) {
        return WriteResult::Done;
    }
    return writeFailure(*db);
}

// Finds the account behind a token and pushes the session's expiry forward. Nullopt alone means
// that the session does not exist, is over, is of the other kind or belongs to a disabled account;
// with unavailable set it means that the database could not answer, so the user need not be signed
// out. unavailable may be null.
std::optional<Account> Store::useSession(const std::string& tokenHash, SessionKind kind,
                                         std::int64_t now, std::int64_t newExpiry,
                                         bool* unavailable, RequestLane lane) {
    if (unavailable) *unavailable = false;
    Account account;
    std::int64_t expires = 0;
    {
        // Looked up by a reader: most requests write nothing of their session.
        Lease reader = acquireReader(lane);
        if (!reader) {
            if (unavailable) *unavailable = true;
            return std::nullopt;
        }
        Statement find = reader->prepare("SELECT a.id, a.email, s.expires, a.administrator "
                                         "FROM sessions s JOIN accounts a ON "
                                         "a.id = s.account_id WHERE s.token_hash = ? AND "
                                         "s.kind = ? AND a.disabled = 0");
        // step() returns false both for no row and for an error; failed() decides which of the two
        // unavailable reports.
        if (!find.bind(1, tokenHash).bind(2, kindName(kind)).step()) {
            if (unavailable) *unavailable = find.failed();
            return std::nullopt;
        }
        // The password hash is left empty, so this account cannot be used to check a password.
        // disabled is false because the query asks for enabled accounts only.
        account = Account{find.columnInt(0), find.columnText(1), {}, false, find.columnInt(3) != 0};
        expires = find.columnInt(2);
    }
    // A session whose expiry equals now is already over, the same limit as in
    // removeExpiredSessions(). Whether the DELETE works makes no difference to the answer; a row
    // left behind is removed there. The reader's lease ended with the block above, which matters
    // when it came from the writers' pool and held its only connection.
    if (expires <= now) {
        if (Lease db = acquire(lane)) {
            db->prepare("DELETE FROM sessions WHERE token_hash = ?").bind(1, tokenHash).run();
        }
        return std::nullopt;
    }
    // A busy session is not written at every request: only once its expiry would move by a
    // tenth of its length (at most an hour). The write waits for the disk.
    std::int64_t step = std::min<std::int64_t>(3600, (newExpiry - now) / 10);
    // For a session length of 7200 seconds step is 720, so the row is written only if its expiry
    // is at most now + 6480, about once in 12 minutes. For 30 days a tenth would be 259200
    // seconds, and the limit of 3600 applies. Otherwise an empty lease skips the write.
    Lease db = expires <= newExpiry - step ? acquire(lane) : Lease();
    // An expiry that could not be extended does not fail the request: the session was valid when
    // read, and a later request tries again.
    if (db) {
        db->prepare("UPDATE sessions SET expires = ? WHERE token_hash = ?")
                .bind(1, newExpiry)
                .bind(2, tokenHash)
                .run();
    }
    return account;
}

// True only if the session existed and is now gone; a second call with the same hash gives false.
bool Store::removeSession(const std::string& tokenHash) {
    Lease db = acquire();
    return db &&
           db->prepare("DELETE FROM sessions WHERE token_hash = ?").bind(1, tokenHash).run() &&
           db->changes() > 0;
}

// Clears the sessions nobody came back to; useSession() deletes an expired one only when its token
// is presented again.
void Store::removeExpiredSessions(std::int64_t now) {
    if (Lease db = acquire())
        db->prepare("DELETE FROM sessions WHERE expires <= ?").bind(1, now).run();
}

Store::WriteResult
Store::updateLoginCounters(const std::vector<std::string>& keys,
                           const std::function<void(std::map<std::string, LoginCounter>&)>& update,
                           RequestLane lane) {
    // Reads the counters, lets update change them in memory and writes back the differences, all
    // in one transaction with the keys held, so no concurrent update is lost. update runs while
    // the only SQLite writer may be leased, so it must not call back into the store for another.
    Lease db = acquire(lane);
    if (!db) return WriteResult::Failed;
    // Sorting gives the common order in which keys are locked, and without duplicates each key is
    // locked and written once.
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Counts need not wait for the disk: a crash of the machine may forget the last ones (a
    // killed server forgets none), and a flood of guesses does not queue on the disk.
    struct Relaxed {
        Store& store;
        Database& db;
        Relaxed(Store& s, Database& d) : store(s), db(d) { store.relaxDurability(db, true); }
        ~Relaxed() { store.relaxDurability(db, false); }
    } relaxed(*this, *db);
    // Declared after relaxed and therefore destroyed before it. SQLite does not change its
    // synchronous setting inside a transaction, so it has to be set before this one begins and
    // restored after it has ended.
    Transaction transaction(*db);
    if (!transaction.begun()) return writeFailure(*db);
    // The keys are held in one order by every server, so two updates never wait on each other.
    for (const std::string& key : sorted) {
        // A name is locked rather than a row, because a key counted for the first time has no row
        // yet that could be held. SqliteStore has nothing to do here: its transaction already
        // holds the whole file.
        if (!lockName(*db, "login:" + key)) return writeFailure(*db);
    }
    std::map<std::string, LoginCounter> before;
    if (!readCounters(*db, sorted, before)) return writeFailure(*db);
    // The state as read is kept beside the changed copy, so that the loop below writes only the
    // keys that differ.
    std::map<std::string, LoginCounter> after = before;
    update(after);
    for (const std::string& key : sorted) {
        auto now = after.find(key);
        auto was = before.find(key);
        // A counter with default values means the same as no row. A key that is new with one
        // failure is inserted, one reset to LoginCounter{} has its row deleted, and one left as it
        // was costs no write. Keys that update adds beyond those asked for are ignored.
        bool keep = now != after.end() && now->second != LoginCounter{};
        bool ok = true;
        if (keep && (was == before.end() || was->second != now->second)) {
            const LoginCounter& c = now->second;
            // The conflict clause lets one statement serve both for a new key and for one that has
            // a row.
            ok = db->prepare("INSERT INTO login_counters(key, failures, in_flight, "
                             "in_flight_until, last_failure, next_try, failed_from, "
                             "in_flight_by) VALUES(?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(key) DO "
                             "UPDATE SET failures = excluded.failures, "
                             "in_flight = excluded.in_flight, "
                             "in_flight_until = excluded.in_flight_until, "
                             "last_failure = excluded.last_failure, next_try = excluded.next_try, "
                             "failed_from = excluded.failed_from, "
                             "in_flight_by = excluded.in_flight_by")
                         .bind(1, key)
                         .bind(2, std::int64_t(c.failures))
                         .bind(3, std::int64_t(c.inFlight))
                         .bind(4, c.inFlightUntil)
                         .bind(5, c.lastFailure)
                         .bind(6, c.nextTry)
                         .bind(7, c.failedFrom)
                         .bind(8, writeInFlightBy(c.inFlightBy))
                         .run();
        } else if (!keep && was != before.end()) {
            ok = db->prepare("DELETE FROM login_counters WHERE key = ?").bind(1, key).run();
        }
        if (!ok) return writeFailure(*db);
    }
    if (!transaction.commit()) return writeFailure(*db);
    return WriteResult::Done;
}

// Takes no lock, so the counts may have moved by the time they are used; a decision that has to
// hold belongs in updateLoginCounters(). Keys without a row are absent from the map, while nullopt
// means that they could not be read.
std::optional<std::map<std::string, LoginCounter>>
Store::readLoginCounters(const std::vector<std::string>& keys) {
    Lease db = acquireReader();
    if (!db) return std::nullopt;
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::map<std::string, LoginCounter> counters;
    if (!readCounters(*db, sorted, counters)) return std::nullopt;
    return counters;
}

// A row goes once it has no effect left: nothing under way (or its time limit passed), no wait
// running, and the last failure old enough. With now = 1000 and forgetSeconds = 600, a last
// failure at 400 may go, while one at 401 stays.
void Store::pruneLoginCounters(std::int64_t now, std::int64_t forgetSeconds) {
    if (Lease db = acquire()) {
        db->prepare("DELETE FROM login_counters WHERE (in_flight = 0 OR in_flight_until <= ?) "
                    "AND next_try <= ? AND last_failure <= ?")
                .bind(1, now)
                .bind(2, now)
                .bind(3, now - forgetSeconds)
                .run();
    }
}

// --- projects and snapshots ---------------------------------------------------------------------

Store::SnapshotResult Store::addSnapshot(std::int64_t accountId, const SnapshotStart& start,
                                         SnapshotMade& made) {
    // Without a parent this makes a new project along with its first snapshot. made is filled in
    // along the way, so its new ids count only with Created; with Uploading and NewerVersion it
    // names the snapshot in the way and its author.
    Lease db = acquire();
    if (!db) return SnapshotResult::Failed;
    const auto failed = [&db] {
        return diskFull(*db) ? SnapshotResult::DiskFull : SnapshotResult::Failed;
    };
    Transaction transaction(*db);
    if (!transaction.begun()) return failed();
    // A project made here needs no lock: its id is new, and others cannot see it before the
    // commit.
    if (start.parent.empty()) {
        // A merge joins two snapshots of one project, and a project that is only now being made
        // has none.
        if (!start.mergedParent.empty()) return SnapshotResult::UnknownParent;
        made.projectId = NewRecordId();
        if (!db->prepare("INSERT INTO projects(id, account_id, name, created) VALUES(?, ?, ?, ?)")
                     .bind(1, made.projectId)
                     .bind(2, accountId)
                     .bind(3, start.name)
                     .bind(4, start.now)
                     .run()) {
            return failed();
        }
    } else {
        // kReachable holds two placeholders, so the account id is bound as 2 and 3 after the
        // snapshot's id. A parent the account may not reach gives the same answer as one that does
        // not exist.
        Statement find = db->prepare(fmt::format("SELECT s.project_id, p.account_id FROM "
                                                 "snapshots s JOIN projects p ON p.id = "
                                                 "s.project_id WHERE s.id = ? AND {}",
                                                 kReachable));
        if (!find.bind(1, start.parent).bind(2, accountId).bind(3, accountId).step()) {
            return SnapshotResult::UnknownParent;
        }
        made.projectId = find.columnText(0);
        const bool owner = find.columnInt(1) == accountId;
        // One new snapshot of a project at a time, whichever server takes it: each one sees
        // what the one before it made.
        Statement lock =
                db->prepare(fmt::format("SELECT id FROM projects WHERE id = ?{}", lockRows()));
        // The project may have been deleted between the two queries. In SQLite lockRows() is
        // empty, because begin() has already taken the file's write lock.
        if (!lock.bind(1, made.projectId).step()) return SnapshotResult::UnknownParent;
        if (!start.mergedParent.empty()) {
            // Both parents have to belong to the same project; a snapshot of another one is
            // refused even if the account can reach it.
            Statement merged =
                    db->prepare("SELECT 1 FROM snapshots WHERE id = ? AND project_id = ?");
            if (!merged.bind(1, start.mergedParent).bind(2, made.projectId).step())
                return SnapshotResult::UnknownParent;
        }
        // The latest snapshot of the project that meets a condition, and its author.
        const auto found = [&](const std::string& condition, auto... values) {
            // condition becomes part of the SQL text, so it must be made of fixed text only;
            // anything that comes from a request goes into values.
            Statement other = db->prepare(fmt::format(
                    "SELECT s.id, a.email FROM snapshots s JOIN accounts a ON a.id = s.account_id "
                    "WHERE s.project_id = ? AND {} ORDER BY s.{} DESC",
                    condition, insertionOrder()));
            other.bind(1, made.projectId);
            // Placeholder 1 is the project's id, so the values of the condition start at 2. The
            // fold over the comma runs from left to right, which binds them in the order they are
            // passed.
            int column = 2;
            (other.bind(column++, values), ...);
            if (!other.step()) return false;
            made.otherSnapshot = other.columnText(0);
            made.otherAuthor = other.columnText(1);
            return true;
        };
        // Another account's upload under way holds the project until it ends or is abandoned.
        if (found("s.sealed = 0 AND s.account_id != ? AND s.active >= ?", accountId,
                  start.idleBefore)) {
            // The account's own open upload does not block it; that one is sealed further down and
            // replaced. An active time equal to idleBefore still counts as alive, one second less
            // counts as abandoned.
            return SnapshotResult::Uploading;
        }
        // A version finished after the parent would be lost under this one.
        if (found(fmt::format("s.finished = 1 AND s.{0} > (SELECT {0} FROM snapshots WHERE id = ?)",
                              insertionOrder()),
                  start.parent)) {
            // If A and then B were finished, a snapshot with parent A is refused and B is named,
            // while parent B is accepted. Insertion order is compared rather than created, so
            // snapshots made at the same time still have an order.
            return SnapshotResult::NewerVersion;
        }
        // The earlier snapshots never change again; one left unfinished stays unlisted. The
        // project keeps the name its owner gave it.
        if ((owner && !db->prepare("UPDATE projects SET name = ? WHERE id = ?")
                               .bind(1, start.name)
                               .bind(2, made.projectId)
                               .run()) ||
            !db->prepare("UPDATE snapshots SET sealed = 1 WHERE project_id = ? AND sealed = 0")
                     .bind(1, made.projectId)
                     .run()) {
            return failed();
        }
    }
    made.snapshotId = NewRecordId();
    // The columns not named here take their default of 0: the snapshot starts unsealed, unfinished
    // and with empty counts, which writeEntry() then moves.
    Statement insert =
            db->prepare("INSERT INTO snapshots(id, project_id, account_id, parent, merged_parent, "
                        "description, created, active) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, made.snapshotId).bind(2, made.projectId).bind(3, accountId);
    // A missing parent is stored as NULL, not as an empty text. In SQLite columnText() turns it
    // back into an empty string, so records show it the way it came in.
    for (auto [column, value] : {std::pair{4, &start.parent}, {5, &start.mergedParent}}) {
        if (value->empty()) {
            insert.bindNull(column);
        } else {
            insert.bind(column, *value);
        }
    }
    // The second start.now goes to active, so a new upload counts as alive before its first file
    // arrives.
    insert.bind(6, start.description).bind(7, start.now).bind(8, start.now);
    if (!insert.run() || !transaction.commit()) return failed();
    return SnapshotResult::Created;
}

namespace {

/// The columns of a project list's rows, and their order: by project name, then each project's
/// snapshots newest first.
constexpr const char* kProjectListColumns =
        "p.id, p.name, s.id, s.description, a.email, s.created, s.files, s.bytes, s.parent, "
        "s.merged_parent";
// listProjectsAfter() compares rows in exactly this order, so a change here needs the same change
// in its WHERE clause. The project's id keeps the snapshots of two projects with the same name and
// time from mixing, which readProjectRows() relies on.
std::string projectListOrder(const char* insertionOrder) {
    return std::string("ORDER BY lower(p.name), p.created, p.id, s.created DESC, s.") +
           insertionOrder + " DESC";
}

/// Reads at most limit rows of a project list into its page (a project whose snapshots go on
/// is in the next page too); one row more tells that a next page follows.
void readProjectRows(Statement& rows, std::size_t limit, std::size_t nextOffset,
                     Page<ProjectRecord>& page) {
    // The limit counts snapshots, not projects. With a limit of 3 and two projects of 2 snapshots
    // each, the page holds both snapshots of the first and one of the second, which then appears
    // again on the next page with its other one.
    std::size_t count = 0;
    while (rows.step()) {
        if (count == limit) {
            page.nextOffset = nextOffset;
            break;
        }
        ++count;
        std::string projectId = rows.columnText(0);
        // Comparing with the last project alone is enough, because the order puts the rows of a
        // project next to each other.
        if (page.items.empty() || page.items.back().id != projectId) {
            page.items.push_back({projectId, rows.columnText(1), {}});
        }
        // The two true values stand for finished and sealed: the lists select finished snapshots
        // only, and finishing one seals it as well.
        page.items.back().snapshots.push_back({rows.columnText(2), projectId, rows.columnText(3),
                                               rows.columnText(4), true, true, rows.columnInt(5),
                                               rows.columnInt(6),
                                               static_cast<std::uint64_t>(rows.columnInt(7)),
                                               rows.columnText(8), rows.columnText(9)});
    }
}

} // namespace

// Lists what the account owns or has shared with it, finished snapshots only. With offsets, a
// snapshot added or removed between two calls shifts the rows, so one may be repeated or skipped;
// listProjectsAfter() goes on from a given row instead.
Page<ProjectRecord> Store::listProjects(std::int64_t accountId, std::size_t offset,
                                        std::size_t limit) {
    Page<ProjectRecord> page;
    Lease db = acquireReader();
    if (!db) return page;
    // One row more than asked tells whether another page follows.
    Statement rows = db->prepare(fmt::format(
            "SELECT {} FROM snapshots s JOIN projects p ON p.id = s.project_id JOIN accounts a ON "
            "a.id = s.account_id WHERE {} AND s.finished = 1 {} LIMIT ? OFFSET ?",
            kProjectListColumns, kReachable, projectListOrder(insertionOrder())));
    rows.bind(1, accountId)
            .bind(2, accountId)
            .bind(3, static_cast<std::int64_t>(limit) + 1)
            .bind(4, static_cast<std::int64_t>(offset));
    readProjectRows(rows, limit, offset + limit, page);
    return page;
}

// Nullopt means that there is no place to go on from: the snapshot is gone, unfinished or out of
// the account's reach. A missing connection gives an empty page instead. The position is read anew
// at each call, so a project renamed in between counts under its new name.
std::optional<Page<ProjectRecord>> Store::listProjectsAfter(std::int64_t accountId,
                                                            const std::string& afterSnapshot,
                                                            std::size_t limit) {
    Lease db = acquireReader();
    if (!db) return Page<ProjectRecord>{};
    // Where the snapshot stands in the list's order.
    Statement key = db->prepare(fmt::format(
            "SELECT lower(p.name), p.created, p.id, s.created, s.{} FROM snapshots s JOIN "
            "projects p ON p.id = s.project_id WHERE s.id = ? AND s.finished = 1 AND {}",
            insertionOrder(), kReachable));
    if (!key.bind(1, afterSnapshot).bind(2, accountId).bind(3, accountId).step()) {
        return std::nullopt;
    }
    const std::string name = key.columnText(0);
    const std::int64_t projectCreated = key.columnInt(1);
    const std::string projectId = key.columnText(2);
    const std::int64_t created = key.columnInt(3);
    const std::int64_t order = key.columnInt(4);
    // The rows after it in that order: projects ascending, their snapshots descending.
    Statement rows = db->prepare(fmt::format(
            "SELECT {0} FROM snapshots s JOIN projects p ON p.id = s.project_id JOIN accounts a ON "
            "a.id = s.account_id WHERE {1} AND s.finished = 1 AND (lower(p.name) > ? OR "
            "(lower(p.name) = ? AND (p.created > ? OR (p.created = ? AND (p.id > ? OR (p.id = ? "
            "AND (s.created < ? OR (s.created = ? AND s.{2} < ?)))))))) {3} LIMIT ?",
            kProjectListColumns, kReachable, insertionOrder(), projectListOrder(insertionOrder())));
    // Most keys are bound twice, once for "past this value" and once for "equal, so compare the
    // next". After a snapshot of project P with created 50 and order 7, another of P with created
    // 50 and order 6 follows, one with created 60 does not, and projects later in the order follow
    // with all their finished snapshots.
    rows.bind(1, accountId)
            .bind(2, accountId)
            .bind(3, name)
            .bind(4, name)
            .bind(5, projectCreated)
            .bind(6, projectCreated)
            .bind(7, projectId)
            .bind(8, projectId)
            .bind(9, created)
            .bind(10, created)
            .bind(11, order)
            .bind(12, static_cast<std::int64_t>(limit) + 1);
    Page<ProjectRecord> page;
    // The limit passed as the next offset is only a sign that more rows follow; the next call
    // continues from the last snapshot received.
    readProjectRows(rows, limit, limit, page);
    return page;
}

namespace {

// readSnapshot() reads these by position. A query that uses them has to name snapshots s and the
// author's account a.
constexpr const char* kSnapshotColumns = "s.id, s.project_id, s.description, a.email, s.finished, "
                                         "s.sealed, s.created, s.files, s.bytes, s.parent, "
                                         "s.merged_parent";

// Reads the row the statement stands on without stepping, unlike readAccount() and readAsset();
// the caller has to have stepped.
SnapshotRecord readSnapshot(const Statement& row) {
    return {row.columnText(0), row.columnText(1),     row.columnText(2),
            row.columnText(3), row.columnInt(4) != 0, row.columnInt(5) != 0,
            row.columnInt(6),  row.columnInt(7),      static_cast<std::uint64_t>(row.columnInt(8)),
            row.columnText(9), row.columnText(10)};
}

} // namespace

// Finds unfinished snapshots as well, so a caller that wants only complete ones has to look at the
// finished flag.
std::optional<SnapshotRecord> Store::findSnapshot(std::int64_t accountId, const std::string& id) {
    Lease db = acquireReader();
    if (!db) return std::nullopt;
    Statement find = db->prepare(
            fmt::format("SELECT {} FROM snapshots s JOIN projects p ON p.id = s.project_id "
                        "JOIN accounts a ON a.id = s.account_id WHERE s.id = ? AND {}",
                        kSnapshotColumns, kReachable));
    if (!find.bind(1, id).bind(2, accountId).bind(3, accountId).step()) return std::nullopt;
    return readSnapshot(find);
}

// Seals a snapshot and lists it once its files are all stored. The row is held from the check to
// the update, so no entry can be written in between and make the counts wrong.
Store::FinishResult Store::finishSnapshot(const std::string& snapshotId) {
    Lease db = acquire();
    if (!db) return FinishResult::Failed;
    const auto failed = [&db] {
        return diskFull(*db) ? FinishResult::DiskFull : FinishResult::Failed;
    };
    Transaction transaction(*db);
    if (!transaction.begun()) return failed();
    Statement find = db->prepare(fmt::format(
            "SELECT sealed, finished, files, missing FROM snapshots WHERE id = ?{}", lockRows()));
    if (!find.bind(1, snapshotId).step()) return FinishResult::Gone;
    bool sealed = find.columnInt(0) != 0;
    bool finished = find.columnInt(1) != 0;
    // An empty snapshot cannot be finished: files has to be above 0. With files = 3 and missing =
    // 1 the answer is Incomplete and the snapshot stays open for the last file.
    bool allStored = find.columnInt(2) > 0 && find.columnInt(3) == 0;
    // Finishing again is harmless and gives Finished. One that is sealed but unfinished was
    // overtaken by a newer snapshot in addSnapshot() and stays Incomplete for good.
    if (sealed) return finished ? FinishResult::Finished : FinishResult::Incomplete;
    if (!allStored) return FinishResult::Incomplete;
    if (!db->prepare("UPDATE snapshots SET sealed = 1, finished = 1 WHERE id = ?")
                 .bind(1, snapshotId)
                 .run() ||
        !transaction.commit()) {
        return failed();
    }
    return FinishResult::Finished;
}

namespace {

/// The rows of a page of snapshot files (asked with one more than the limit, which tells that
/// more follow; the next page is then named next).
void readEntries(Statement& list, std::size_t limit, std::size_t next, Page<SnapshotEntry>& page) {
    while (list.step()) {
        // Tested before the row is kept: with a limit of 100, the 101st row only sets nextOffset,
        // while exactly 100 rows leave it unset.
        if (page.items.size() == limit) {
            page.nextOffset = next;
            break;
        }
        page.items.push_back({list.columnText(0), list.columnText(1),
                              static_cast<std::uint32_t>(list.columnInt(2)),
                              static_cast<std::uint64_t>(list.columnInt(3))});
    }
}

} // namespace

// Entries still waiting for their content are left out, so for an unfinished snapshot the pages
// can hold fewer files than its count says.
Page<SnapshotEntry> Store::snapshotFiles(const std::string& snapshotId, std::size_t offset,
                                         std::size_t limit) {
    Page<SnapshotEntry> page;
    Lease db = acquireReader();
    if (!db) return page;
    Statement list = db->prepare("SELECT path, asset_id, checksum, size FROM snapshot_entries "
                                 "WHERE snapshot_id = ? AND asset_id IS NOT NULL ORDER BY path "
                                 "LIMIT ? OFFSET ?");
    list.bind(1, snapshotId)
            .bind(2, static_cast<std::int64_t>(limit) + 1)
            .bind(3, static_cast<std::int64_t>(offset));
    readEntries(list, limit, offset + limit, page);
    return page;
}

// Paths are unique within a snapshot, so "path > ?" neither repeats nor skips one. afterPath need
// not exist any more; the list goes on from where it would stand.
Page<SnapshotEntry> Store::snapshotFilesAfter(const std::string& snapshotId,
                                              const std::string& afterPath, std::size_t limit) {
    Page<SnapshotEntry> page;
    Lease db = acquireReader();
    if (!db) return page;
    Statement list = db->prepare("SELECT path, asset_id, checksum, size FROM snapshot_entries "
                                 "WHERE snapshot_id = ? AND path > ? AND asset_id IS NOT NULL "
                                 "ORDER BY path LIMIT ?");
    list.bind(1, snapshotId).bind(2, afterPath).bind(3, static_cast<std::int64_t>(limit) + 1);
    readEntries(list, limit, limit, page);
    return page;
}

// Finds an entry that still waits for its content too. Its asset id is NULL then, which SQLite's
// columnText() gives as an empty text.
std::optional<SnapshotEntry> Store::findEntry(const std::string& snapshotId,
                                              const std::string& path) {
    Lease db = acquireReader();
    if (!db) return std::nullopt;
    Statement find = db->prepare("SELECT path, asset_id, checksum, size FROM snapshot_entries "
                                 "WHERE snapshot_id = ? AND path = ?");
    if (!find.bind(1, snapshotId).bind(2, path).step()) return std::nullopt;
    return SnapshotEntry{find.columnText(0), find.columnText(1),
                         static_cast<std::uint32_t>(find.columnInt(2)),
                         static_cast<std::uint64_t>(find.columnInt(3))};
}

// Writes one file of a snapshot and moves the snapshot's counts by the difference. It runs inside
// the caller's transaction and does not commit: unless the result is Done, the caller must not
// commit either. A null assetId announces a file whose content is still to come.
Store::EntryResult Store::writeEntry(Database& db, const std::string& snapshotId,
                                     const std::string& path, std::uint32_t checksum,
                                     std::uint64_t size, const std::string* assetId,
                                     std::int64_t now) {
    const auto failed = [&db] {
        // The statements here can break a foreign key, when what the entry refers to has been
        // deleted meanwhile.
        if (db.failure() == Database::Failure::Constraint) return EntryResult::Gone;
        return diskFull(db) ? EntryResult::DiskFull : EntryResult::Failed;
    };
    // The snapshot's row is held until the transaction ends: its counts move one entry at a
    // time, whichever server writes them.
    Statement snapshot =
            db.prepare(fmt::format("SELECT sealed FROM snapshots WHERE id = ?{}", lockRows()));
    if (!snapshot.bind(1, snapshotId).step()) return EntryResult::Gone;
    if (snapshot.columnInt(0) != 0) return EntryResult::Sealed;
    // What the path held before decides how the snapshot's counts move.
    Statement find = db.prepare("SELECT CASE WHEN asset_id IS NULL THEN 1 ELSE 0 END, size "
                                "FROM snapshot_entries WHERE snapshot_id = ? AND path = ?");
    // Read before the upsert below overwrites the old values. Without a row there are no columns
    // to read, so existed guards both.
    bool existed = find.bind(1, snapshotId).bind(2, path).step();
    bool wasWaiting = existed && find.columnInt(0) != 0;
    std::int64_t oldSize = existed ? find.columnInt(1) : 0;
    Statement upsert = db.prepare(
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
    // A new path announced with 100 bytes gives files +1, missing +1, bytes +100. When its content
    // is attached with 120 bytes, that is files 0, missing -1, bytes +20. Announcing a stored path
    // again moves missing back up by 1.
    const bool waiting = assetId == nullptr;
    const std::int64_t files = existed ? 0 : 1;
    const std::int64_t missing = (waiting ? 1 : 0) - (wasWaiting ? 1 : 0);
    const std::int64_t bytes = static_cast<std::int64_t>(size) - oldSize;
    // Every file written shows the upload is alive.
    if (!upsert.run() || !db.prepare("UPDATE snapshots SET files = files + ?, missing = "
                                     "missing + ?, bytes = bytes + ?, active = ? WHERE id = ?")
                                  .bind(1, files)
                                  .bind(2, missing)
                                  .bind(3, bytes)
                                  .bind(4, now)
                                  .bind(5, snapshotId)
                                  .run()) {
        return failed();
    }
    return EntryResult::Done;
}

// Records a file whose content is still to be sent; the snapshot cannot be finished until
// attachEntry() or recordUpload() fills it in. Only Done is committed.
Store::EntryResult Store::announceEntry(const std::string& snapshotId, const std::string& path,
                                        std::uint32_t checksum, std::uint64_t size,
                                        std::int64_t now) {
    Lease db = acquire();
    if (!db) return EntryResult::Failed;
    Transaction transaction(*db);
    if (!transaction.begun()) return diskFull(*db) ? EntryResult::DiskFull : EntryResult::Failed;
    EntryResult result = writeEntry(*db, snapshotId, path, checksum, size, nullptr, now);
    if (result == EntryResult::Done && !transaction.commit()) {
        return diskFull(*db) ? EntryResult::DiskFull : EntryResult::Failed;
    }
    return result;
}

// Gives a path content that is recorded already, so nothing has to be uploaded. Entry and time of
// use are committed together, which leaves collectContents() no moment in which the content looks
// old and unreferenced.
Store::EntryResult Store::attachEntry(const std::string& snapshotId, const std::string& path,
                                      const AssetRecord& asset, std::int64_t now) {
    Lease db = acquire();
    if (!db) return EntryResult::Failed;
    Transaction transaction(*db);
    if (!transaction.begun()) return diskFull(*db) ? EntryResult::DiskFull : EntryResult::Failed;
    EntryResult result =
            writeEntry(*db, snapshotId, path, asset.checksum, asset.size, &asset.id, now);
    if (result != EntryResult::Done) return result;
    // Content just attached is referred to; it counts as used too, for the collection.
    if (!db->prepare("UPDATE assets SET touched = ? WHERE id = ?")
                 .bind(1, now)
                 .bind(2, asset.id)
                 .run() ||
        !transaction.commit()) {
        return diskFull(*db) ? EntryResult::DiskFull : EntryResult::Failed;
    }
    return EntryResult::Done;
}

// Records a newly stored file and enters it in the snapshot, in one transaction, so a refused
// entry leaves no asset record behind. asset is filled in before the entry is written and
// therefore counts only when the result is Done.
Store::EntryResult Store::recordUpload(std::int64_t accountId, const std::string& snapshotId,
                                       const std::string& path, std::uint32_t checksum,
                                       std::uint64_t size, const std::string& contentHash,
                                       const std::string& fileName, std::int64_t now,
                                       AssetRecord& asset) {
    Lease db = acquire();
    if (!db) return EntryResult::Failed;
    const auto failed = [&db] {
        return diskFull(*db) ? EntryResult::DiskFull : EntryResult::Failed;
    };
    Transaction transaction(*db);
    if (!transaction.begun()) return failed();
    // The snapshot is held first, as every write of its files holds it first.
    Statement snapshot =
            db->prepare(fmt::format("SELECT sealed FROM snapshots WHERE id = ?{}", lockRows()));
    // writeEntry() makes the same check later. Here it takes the snapshot's row before the
    // asset's, the common order that keeps two uploads from waiting on each other, and spares the
    // work for a sealed snapshot.
    if (!snapshot.bind(1, snapshotId).step()) return EntryResult::Gone;
    if (snapshot.columnInt(0) != 0) return EntryResult::Sealed;
    // Content recorded before whose file went missing has it back now.
    if (!db->prepare("INSERT INTO assets(id, account_id, checksum, size, content_hash, file, "
                     "created, touched) VALUES(?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(account_id, "
                     "checksum, size, content_hash) DO UPDATE SET missing = 0, "
                     "file = excluded.file, touched = excluded.touched")
                 .bind(1, NewRecordId())
                 .bind(2, accountId)
                 .bind(3, static_cast<std::int64_t>(checksum))
                 .bind(4, static_cast<std::int64_t>(size))
                 .bind(5, contentHash)
                 .bind(6, fileName)
                 .bind(7, now)
                 .bind(8, now)
                 .run()) {
        return failed();
    }
    // If the account had this content already, the row keeps its first id and the one made above
    // is unused. Reading the row back gives the id that entries have to refer to.
    Statement find = db->prepare(fmt::format("SELECT {} FROM assets WHERE account_id = ? AND "
                                             "checksum = ? AND size = ? AND content_hash = ?",
                                             kAssetColumns));
    find.bind(1, accountId)
            .bind(2, static_cast<std::int64_t>(checksum))
            .bind(3, static_cast<std::int64_t>(size))
            .bind(4, contentHash);
    auto found = readAsset(find);
    if (!found) return EntryResult::Failed;
    asset = *found;
    EntryResult result = writeEntry(*db, snapshotId, path, checksum, size, &asset.id, now);
    if (result == EntryResult::Done && !transaction.commit()) return failed();
    return result;
}

// Goes through the projects of all accounts, with the people they are shared with and all their
// snapshots, unfinished ones included. after holds the name, time and id of the last project
// received, and that project need not exist any more.
Page<ProjectSummary> Store::listAllProjects(const std::optional<ProjectKey>& after,
                                            std::size_t limit) {
    Page<ProjectSummary> page;
    Lease db = acquireReader();
    if (!db) return page;
    // One row more than asked tells whether another page follows. A key is compared in the
    // list's own order, whatever project holds it now.
    Statement rows = db->prepare(
            std::string(
                    "SELECT p.id, p.name, p.account_id, a.email, p.created FROM projects p JOIN "
                    "accounts a ON a.id = p.account_id ") +
            (after ? "WHERE lower(p.name) > lower(CAST(? AS TEXT)) OR (lower(p.name) = "
                     "lower(CAST(? AS TEXT)) AND (p.created > ? OR (p.created = ? AND p.id > "
                     "CAST(? AS TEXT)))) "
                   : "") +
            "ORDER BY lower(p.name), p.created, p.id LIMIT ?");
    // The place of the LIMIT parameter: 1 on the first page, 6 after the five values of a key.
    int next = 1;
    if (after) {
        // After the key "beta", 20, P come the projects called "beta" in any case that were
        // created after 20, or at 20 with an id above P, and then all later names. The name and
        // the time are bound twice, once for "past" and once for "equal".
        rows.bind(next, after->name)
                .bind(next + 1, after->name)
                .bind(next + 2, after->created)
                .bind(next + 3, after->created)
                .bind(next + 4, after->id);
        next += 5;
    }
    rows.bind(next, static_cast<std::int64_t>(limit) + 1);
    while (rows.step()) {
        if (page.items.size() == limit) {
            page.nextOffset = limit;
            break;
        }
        page.items.push_back({rows.columnText(0),
                              rows.columnText(1),
                              rows.columnInt(2),
                              rows.columnText(3),
                              rows.columnInt(4),
                              {},
                              {}});
    }
    // Two further statements for each project: a page of 50 takes 101 in all, so the limit bounds
    // the work as well as the size of the answer.
    for (ProjectSummary& project : page.items) {
        Statement shares = db->prepare("SELECT a.id, a.email FROM shares sh JOIN accounts a "
                                       "ON a.id = sh.account_id WHERE sh.project_id = ? "
                                       "ORDER BY lower(a.email), a.id");
        shares.bind(1, project.id);
        while (shares.step())
            project.sharedWith.emplace_back(shares.columnInt(0), shares.columnText(1));
        Statement snapshots = db->prepare(
                fmt::format("SELECT {} FROM snapshots s JOIN accounts a ON a.id = s.account_id "
                            "WHERE s.project_id = ? ORDER BY s.created DESC, s.{} DESC",
                            kSnapshotColumns, insertionOrder()));
        snapshots.bind(1, project.id);
        while (snapshots.step()) project.snapshots.push_back(readSnapshot(snapshots));
    }
    return page;
}

// Works without a transaction, as only the INSERT writes. If the project is deleted after the
// owner was read, the foreign key stops the share. The owner cannot be given a share of the
// project.
Store::ShareResult Store::shareProject(const std::string& projectId, std::int64_t accountId,
                                       std::int64_t now) {
    Lease db = acquire();
    if (!db) return ShareResult::Failed;
    Statement owner = db->prepare("SELECT account_id FROM projects WHERE id = ?");
    if (!owner.bind(1, projectId).step()) return ShareResult::NoSuchProject;
    if (owner.columnInt(0) == accountId) return ShareResult::Owner;
    if (!db->prepare("INSERT INTO shares(project_id, account_id, created) VALUES(?, ?, ?) "
                     "ON CONFLICT(project_id, account_id) DO NOTHING")
                 .bind(1, projectId)
                 .bind(2, accountId)
                 .bind(3, now)
                 .run()) {
        // The project went meanwhile.
        if (db->failure() == Database::Failure::Constraint) return ShareResult::NoSuchProject;
        return diskFull(*db) ? ShareResult::DiskFull : ShareResult::Failed;
    }
    // An existing share is left as it is, with its first date, and counts as no change.
    return db->changes() > 0 ? ShareResult::Shared : ShareResult::AlreadyShared;
}

// True only if there was a share to remove. The owner's access does not come from this table, so
// it cannot be taken away here; snapshots the other account made stay in the project.
bool Store::unshareProject(const std::string& projectId, std::int64_t accountId) {
    Lease db = acquire();
    return db &&
           db->prepare("DELETE FROM shares WHERE project_id = ? AND account_id = ?")
                   .bind(1, projectId)
                   .bind(2, accountId)
                   .run() &&
           db->changes() > 0;
}

// Removes a project with its snapshots, entries and shares, all or nothing. The project's row is
// held first, as in addSnapshot(), so no new snapshot can join while the old ones go.
bool Store::deleteProject(const std::string& projectId) {
    Lease db = acquire();
    if (!db) return false;
    Transaction transaction(*db);
    if (!transaction.begun()) return false;
    Statement project =
            db->prepare(fmt::format("SELECT id FROM projects WHERE id = ?{}", lockRows()));
    if (!project.bind(1, projectId).step()) return false;
    // The snapshots are held before their files go: a write of a file under way ends first,
    // and every later one finds the snapshot gone.
    Statement held =
            db->prepare(fmt::format("SELECT id FROM snapshots WHERE project_id = ?{}", lockRows()));
    held.bind(1, projectId);
    // The loop has no body because stepping through the result is its purpose: where lockRows()
    // locks, the rows are held as they are fetched.
    while (held.step()) {
    }
    // Rows that refer go before the rows they refer to; the other way round the foreign keys would
    // refuse the DELETE. The stored contents stay and are left to collectContents().
    return db->prepare("DELETE FROM snapshot_entries WHERE snapshot_id IN "
                       "(SELECT id FROM snapshots WHERE project_id = ?)")
                   .bind(1, projectId)
                   .run() &&
           db->prepare("DELETE FROM snapshots WHERE project_id = ?").bind(1, projectId).run() &&
           db->prepare("DELETE FROM shares WHERE project_id = ?").bind(1, projectId).run() &&
           db->prepare("DELETE FROM projects WHERE id = ?").bind(1, projectId).run() &&
           transaction.commit();
}

// --- stored contents ----------------------------------------------------------------------------

std::optional<AssetRecord> Store::readAsset(Statement& statement) {
    // Takes the step itself, so it serves for a single row and as the condition of a loop; nullopt
    // marks the end, or an error.
    if (!statement.step()) return std::nullopt;
    return AssetRecord{statement.columnText(0), static_cast<std::uint32_t>(statement.columnInt(1)),
                       static_cast<std::uint64_t>(statement.columnInt(2)), statement.columnText(3),
                       statement.columnText(4)};
}

// Looks for content that need not be sent again: the account's own, or any already used in the
// project. Checksum and size can fit several contents, hence a list, and the caller has to compare
// the content hashes. projectId is not checked against the account here, so it must be one the
// account may reach.
std::vector<AssetRecord> Store::findAssets(std::int64_t accountId, const std::string& projectId,
                                           std::uint32_t checksum, std::uint64_t size) {
    std::vector<AssetRecord> assets;
    Lease db = acquireReader();
    if (!db) return assets;
    // The account's own first.
    Statement find = db->prepare(fmt::format(
            "SELECT {} FROM assets a WHERE a.checksum = ? AND a.size = ? AND a.missing = 0 AND "
            "(a.account_id = ? OR EXISTS(SELECT 1 FROM snapshot_entries e JOIN snapshots s ON "
            "s.id = e.snapshot_id WHERE e.asset_id = a.id AND s.project_id = ?)) "
            "ORDER BY CASE WHEN a.account_id = ? THEN 0 ELSE 1 END, a.id",
            kAssetColumns));
    find.bind(1, static_cast<std::int64_t>(checksum))
            .bind(2, static_cast<std::int64_t>(size))
            .bind(3, accountId)
            .bind(4, projectId)
            .bind(5, accountId);
    while (auto asset = readAsset(find)) assets.push_back(*asset);
    return assets;
}

// An account may read content it stored itself or that some snapshot of a project within its reach
// uses. The account id is bound three times, once for the owner and twice for kReachable. Records
// marked as missing are found too.
std::optional<AssetRecord> Store::findAsset(std::int64_t accountId, const std::string& id) {
    Lease db = acquireReader();
    if (!db) return std::nullopt;
    Statement find = db->prepare(fmt::format(
            "SELECT {} FROM assets a WHERE a.id = ? AND (a.account_id = ? OR EXISTS(SELECT 1 FROM "
            "snapshot_entries e JOIN snapshots s ON s.id = e.snapshot_id JOIN projects p ON "
            "p.id = s.project_id WHERE e.asset_id = a.id AND {}))",
            kAssetColumns, kReachable));
    find.bind(1, id).bind(2, accountId).bind(3, accountId).bind(4, accountId);
    return readAsset(find);
}

// Brings the missing marks in line with what present says about each file, and returns how many
// are missing now, not how many marks changed. present runs while a writing connection is leased,
// so it must not need one from this store.
int Store::markMissingAssets(const std::function<bool(const AssetRecord&)>& present) {
    Lease db = acquire();
    if (!db) return 0;
    std::vector<std::pair<std::string, bool>> changed; // id, missing now
    int missing = 0;
    {
        Statement list = db->prepare(fmt::format("SELECT {}, missing FROM assets", kAssetColumns));
        while (list.step()) {
            AssetRecord asset{list.columnText(0), static_cast<std::uint32_t>(list.columnInt(1)),
                              static_cast<std::uint64_t>(list.columnInt(2)), list.columnText(3),
                              list.columnText(4)};
            bool gone = !present(asset);
            missing += gone;
            // Works in both directions: a file that vanished gets the mark, one that came back
            // loses it. Unchanged records are not written.
            if (gone != (list.columnInt(5) != 0)) changed.emplace_back(asset.id, gone);
        }
    }
    if (changed.empty()) return missing;
    // One transaction for all the marks, so a long list does not wait for the disk once per row.
    Transaction transaction(*db);
    for (const auto& [id, gone] : changed) {
        db->prepare("UPDATE assets SET missing = ? WHERE id = ?")
                .bind(1, std::int64_t(gone))
                .bind(2, id)
                .run();
    }
    transaction.commit();
    return missing;
}

// Several records can name the same file, for example those of two accounts with equal content. An
// empty set can also mean that no connection was to be had, so it does not prove that no file is
// named.
std::set<std::string> Store::assetFileNames() {
    std::set<std::string> names;
    Lease db = acquire();
    if (!db) return names;
    Statement list = db->prepare("SELECT DISTINCT file FROM assets");
    while (list.step()) names.insert(list.columnText(0));
    return names;
}

// First deletes the records that no entry uses and that were last touched before the given time,
// then returns the files no record names any longer. Removing the files is left to the caller, who
// has to ask fileInUse() too, since pins are not looked at here.
std::vector<std::string> Store::collectContents(std::int64_t before) {
    std::vector<std::string> released;
    Lease db = acquire();
    if (!db) return released;
    // Refers to the table by its full name, so it fits only statements that give assets no alias,
    // as the SELECT and the DELETE below do.
    constexpr const char* kUnreferenced =
            "NOT EXISTS(SELECT 1 FROM snapshot_entries e WHERE e.asset_id = assets.id)";
    std::vector<std::string> files;
    {
        Transaction transaction(*db);
        if (!transaction.begun()) return released;
        // A record another server is attaching right now is held by it and left for later.
        std::vector<std::pair<std::string, std::string>> candidates; // id, file
        Statement list = db->prepare(fmt::format("SELECT id, file FROM assets WHERE touched < ? "
                                                 "AND {}{}",
                                                 kUnreferenced, lockRowsSkippingHeld()));
        list.bind(1, before);
        while (list.step()) candidates.emplace_back(list.columnText(0), list.columnText(1));
        for (const auto& [id, file] : candidates) {
            // Asked again under the lock: a file attached since the list was read keeps it.
            if (!db->prepare(fmt::format("DELETE FROM assets WHERE id = ? AND {}", kUnreferenced))
                         .bind(1, id)
                         .run()) {
                return released;
            }
            // No row changed means that the content was attached after the list was read; its file
            // stays.
            if (db->changes() > 0) files.push_back(file);
        }
        if (!transaction.commit()) return released;
    }
    // Several deleted records may have named the same file, which is to be asked about and
    // returned once.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    for (const std::string& file : files) {
        // Asked after the commit: if the records of two accounts named one file and only one was
        // deleted, the other still needs the file, and it is not released.
        Statement named = db->prepare("SELECT 1 FROM assets WHERE file = ?");
        if (!named.bind(1, file).step()) released.push_back(file);
    }
    return released;
}

// A pin keeps a file in use while no asset record names it yet: fileInUse() looks at both. It
// names the server instance, so that removePins() can clear what a stopped server left behind. An
// empty id means that nothing was pinned, and the caller must not go on as if it were.
std::string Store::addPin(const std::string& fileName, const std::string& instance,
                          std::int64_t now) {
    Lease db = acquire();
    if (!db) return {};
    std::string id = NewRecordId();
    if (!db->prepare("INSERT INTO asset_pins(id, file, instance, created) VALUES(?, ?, ?, ?)")
                 .bind(1, id)
                 .bind(2, fileName)
                 .bind(3, instance)
                 .bind(4, now)
                 .run()) {
        return {};
    }
    return id;
}

void Store::removePin(const std::string& id) {
    if (Lease db = acquire()) db->prepare("DELETE FROM asset_pins WHERE id = ?").bind(1, id).run();
}

// Gives file and instance of each pin, without its id, so a caller can tell whose pins there are
// and pass an instance to removePins().
std::vector<std::pair<std::string, std::string>> Store::pins() {
    std::vector<std::pair<std::string, std::string>> all;
    Lease db = acquire();
    if (!db) return all;
    Statement list = db->prepare("SELECT file, instance FROM asset_pins");
    while (list.step()) all.emplace_back(list.columnText(0), list.columnText(1));
    return all;
}

// Only for an instance that no longer runs: the pins of its uploads under way would go as well,
// and their files could then be removed.
void Store::removePins(const std::string& instance) {
    if (Lease db = acquire()) {
        db->prepare("DELETE FROM asset_pins WHERE instance = ?").bind(1, instance).run();
    }
}

bool Store::fileInUse(const std::string& fileName) {
    Lease db = acquire();
    // When the database cannot be asked, the file counts as used: nothing is removed on a guess.
    if (!db) return true;
    // One row from either table is enough. Since step() is false for an error too, failed() is
    // added to the answer, which keeps to the rule above for a query that breaks off.
    Statement named = db->prepare("SELECT 1 FROM assets WHERE file = ? UNION ALL "
                                  "SELECT 1 FROM asset_pins WHERE file = ?");
    bool used = named.bind(1, fileName).bind(2, fileName).step();
    return used || named.failed();
}

// --- the database itself ------------------------------------------------------------------------

std::optional<std::string> Store::existingMetaValue(const std::string& key) {
    // Can be asked before open() has made the tables. Without this check metaValue() would query a
    // table that may not exist, and for SQLite acquire() would create the file.
    if (!holdsTables()) return std::nullopt;
    return metaValue(key);
}

// Needs the meta table, so open() has to have run; existingMetaValue() is for the time before.
// Nullopt stands for an unknown key and for a failed read alike.
std::optional<std::string> Store::metaValue(const std::string& key) {
    Lease db = acquire();
    if (!db) return std::nullopt;
    Statement find = db->prepare("SELECT value FROM meta WHERE key = ?");
    if (!find.bind(1, key).step()) return std::nullopt;
    return find.columnText(0);
}

// Replaces the value if the key exists, unlike the store's own id in migrate(), which is written
// once and then kept.
Store::WriteResult Store::setMetaValue(const std::string& key, const std::string& value) {
    Lease db = acquire();
    if (!db) return WriteResult::Failed;
    if (db->prepare("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET "
                    "value = excluded.value")
                .bind(1, key)
                .bind(2, value)
                .run()) {
        return WriteResult::Done;
    }
    return writeFailure(*db);
}

// True only if the database's own check passes and each snapshot's stored counts agree with its
// entries. It recounts all snapshots, so the work grows with the whole database.
bool Store::checkIntegrity() {
    Lease db = acquire();
    if (!db || !checkFiles(*db)) return false;
    // With one stored entry of 100 bytes and one waiting entry of 50, a snapshot has to say files
    // 2, missing 1, bytes 150. COALESCE covers a snapshot without entries, whose SUM is NULL and
    // would make the comparison neither true nor false. A finished snapshot also has to be sealed,
    // with files and none missing.
    Statement counts = db->prepare(
            "SELECT COUNT(*) FROM snapshots s WHERE "
            "files != (SELECT COUNT(*) FROM snapshot_entries e WHERE e.snapshot_id = s.id) OR "
            "missing != (SELECT COUNT(*) FROM snapshot_entries e WHERE e.snapshot_id = s.id AND "
            "e.asset_id IS NULL) OR "
            "bytes != (SELECT COALESCE(SUM(e.size), 0) FROM snapshot_entries e "
            "WHERE e.snapshot_id = s.id) OR "
            "(finished = 1 AND (sealed = 0 OR files = 0 OR missing != 0))");
    // A query that gives no row counts as a failed check, not as a passed one.
    return counts.step() && counts.columnInt(0) == 0;
}

} // namespace Tarn::Server
