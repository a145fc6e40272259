/*
 * Puts one SQLite connection behind the Database and StatementBackend interfaces. open() has to
 * succeed before SQL is run. Statements from prepare() keep a reference to the SqliteDatabase that
 * made them and hand it their step count when destroyed, so each must go before that object does.
 * Failures in exec(), prepare() and step() pass through noteResult(), which reduces SQLite's many
 * codes to the few kinds that callers branch on.
 */
#include "Server/SqliteDatabase.h"

#include "Tarn/Core/Logger.h"

#include <sqlite3.h>

#include <cerrno>

namespace Tarn::Server {

namespace {

class SqliteStatement final : public StatementBackend {
public:
    SqliteStatement(SqliteDatabase& owner, sqlite3* db, sqlite3_stmt* statement)
        : mOwner(owner), mDb(db), mStatement(statement) {}
    ~SqliteStatement() override {
        // Read before sqlite3_finalize(), which frees the statement together with its counters.
        mOwner.addSteps(static_cast<std::uint64_t>(
                sqlite3_stmt_status(mStatement, SQLITE_STMTSTATUS_VM_STEP, 0)));
        sqlite3_finalize(mStatement);
    }

    // SQLITE_TRANSIENT has SQLite copy the text at once, so a caller may pass a temporary; the
    // explicit length means the view needs no terminating zero.
    bool bindText(int index, std::string_view text) override {
        return sqlite3_bind_text(mStatement, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT) == SQLITE_OK;
    }
    bool bindInt(int index, std::int64_t value) override {
        return sqlite3_bind_int64(mStatement, index, value) == SQLITE_OK;
    }
    bool bindNull(int index) override { return sqlite3_bind_null(mStatement, index) == SQLITE_OK; }

    // False means either no more rows or an error; failed() tells them apart. A failure sticks,
    // because SQLite would run the statement afresh on another sqlite3_step().
    bool step() override {
        if (mFailed) return false;
        int rc = sqlite3_step(mStatement);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) {
            mFailed = true;
            mOwner.noteResult(rc);
            Logger::Instance().Log(LogLevel::Warning, "Statement::step() -> {}",
                                   sqlite3_errmsg(mDb));
        }
        return false;
    }
    bool failed() const override { return mFailed; }

    std::int64_t columnInt(int index) const override {
        return sqlite3_column_int64(mStatement, index);
    }
    std::string columnText(int index) const override {
        const unsigned char* text = sqlite3_column_text(mStatement, index);
        if (!text) return {};
        // The length is asked after sqlite3_column_text(), whose conversion to text can change it,
        // and it keeps zero bytes inside the text.
        return std::string(reinterpret_cast<const char*>(text),
                           static_cast<std::size_t>(sqlite3_column_bytes(mStatement, index)));
    }
    bool columnIsNull(int index) const override {
        return sqlite3_column_type(mStatement, index) == SQLITE_NULL;
    }

private:
    SqliteDatabase& mOwner;
    sqlite3* mDb = nullptr;             // not owned
    sqlite3_stmt* mStatement = nullptr; // owned
    bool mFailed = false;
};

} // namespace

SqliteDatabase::~SqliteDatabase() {
    if (mDb) sqlite3_close_v2(mDb);
}

bool SqliteDatabase::open(const std::filesystem::path& file) {
    if (mDb) return true;
    // SQLite counts the memory it holds under one lock of the whole process, taken at every
    // allocation (Debian's build has no per-connection lookaside either): every request's reads
    // would take turns at it. Nothing here asks for the count.
    static const bool configured = [] {
        // SQLite accepts this setting only before it is initialized, hence the static that runs
        // once ahead of the first sqlite3_open_v2().
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)configured;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails: it carries the error message and
        // still has to be closed.
        Logger::Instance().Log(LogLevel::Fatal, "Database::open() -> cannot open {} : {}", file,
                               db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        if (db) sqlite3_close_v2(db);
        return false;
    }
    mDb = db;
    // Waits up to 5 seconds for another connection's lock. It is set first because the switch to
    // WAL may need a lock itself.
    sqlite3_busy_timeout(mDb, 5000);
    // WAL keeps readers and the writer apart and survives a killed process; FULL syncs every
    // commit so an acknowledged upload is on disk.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL") ||
        !exec("PRAGMA foreign_keys=ON")) {
        // A connection without all three settings is not kept; with mDb null again, open() can be
        // retried.
        sqlite3_close_v2(mDb);
        mDb = nullptr;
        return false;
    }
    return true;
}

// The low byte of a code is its primary kind: a failed sync, 1034, is 10 + 4 * 256, and 1034 &
// 0xff gives 10, SQLITE_IOERR.
void SqliteDatabase::noteResult(int rc) {
    // SQLite answers SQLITE_FULL when a write finds no room; a failed sync of a full disk comes
    // as an I/O error carrying the system's error.
    int primary = rc & 0xff;
    int error = sqlite3_system_errno(mDb);
    if (primary == SQLITE_FULL ||
        (primary == SQLITE_IOERR && (error == ENOSPC || error == EDQUOT))) {
        noteFailure(Failure::DiskFull);
    } else if (primary == SQLITE_CONSTRAINT) {
        noteFailure(Failure::Constraint);
    } else {
        noteFailure(Failure::Other);
    }
}

bool SqliteDatabase::exec(const char* sql) {
    char* message = nullptr;
    if (int rc = sqlite3_exec(mDb, sql, nullptr, nullptr, &message); rc != SQLITE_OK) {
        noteResult(rc);
        Logger::Instance().Log(LogLevel::Fatal, "Database::exec() -> {}",
                               message ? message : "failed");
        sqlite3_free(message);
        return false;
    }
    return true;
}

Statement SqliteDatabase::prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    // Compiles only the first statement of the text; several in one string have to go through
    // exec().
    if (int rc = sqlite3_prepare_v2(mDb, sql, -1, &statement, nullptr); rc != SQLITE_OK) {
        noteResult(rc);
        Logger::Instance().Log(LogLevel::Fatal, "Database::prepare() -> {}", sqlite3_errmsg(mDb));
        return Statement(nullptr);
    }
    return Statement(std::make_unique<SqliteStatement>(*this, mDb, statement));
}

// Counts the rows of the latest INSERT, UPDATE or DELETE, so ask before the next one runs on this
// connection.
int SqliteDatabase::changes() const { return sqlite3_changes(mDb); }

} // namespace Tarn::Server
