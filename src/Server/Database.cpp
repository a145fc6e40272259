#include "Server/Database.h"

#include "Tarn/Core/Logger.h"

#include <sqlite3.h>

#include <cerrno>

namespace Tarn::Server {

Statement::Statement(Statement&& other) noexcept
    : mOwner(other.mOwner), mDb(other.mDb), mStatement(other.mStatement), mFailed(other.mFailed) {
    other.mStatement = nullptr;
}

Statement::~Statement() {
    if (!mStatement) return;
    if (mOwner) {
        mOwner->mSteps.fetch_add(static_cast<std::uint64_t>(sqlite3_stmt_status(
                                         mStatement, SQLITE_STMTSTATUS_VM_STEP, 0)),
                                 std::memory_order_relaxed);
    }
    sqlite3_finalize(mStatement);
}

Statement& Statement::bind(int index, std::string_view text) {
    if (mStatement &&
        sqlite3_bind_text(mStatement, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        mFailed = true;
    }
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (mStatement && sqlite3_bind_int64(mStatement, index, value) != SQLITE_OK) mFailed = true;
    return *this;
}

Statement& Statement::bindNull(int index) {
    if (mStatement && sqlite3_bind_null(mStatement, index) != SQLITE_OK) mFailed = true;
    return *this;
}

bool Statement::step() {
    if (!mStatement || mFailed) return false;
    int rc = sqlite3_step(mStatement);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        mFailed = true;
        if (mOwner) mOwner->noteFailure(rc);
        Logger::Instance().Log(LogLevel::Warning, "Statement::step() -> {}", sqlite3_errmsg(mDb));
    }
    return false;
}

bool Statement::run() {
    if (!mStatement || mFailed) return false;
    while (step()) {
    }
    return !mFailed;
}

std::int64_t Statement::columnInt(int index) const {
    return sqlite3_column_int64(mStatement, index);
}

std::string Statement::columnText(int index) const {
    const unsigned char* text = sqlite3_column_text(mStatement, index);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(mStatement, index)));
}

bool Statement::columnIsNull(int index) const {
    return sqlite3_column_type(mStatement, index) == SQLITE_NULL;
}

Database::~Database() {
    if (mDb) sqlite3_close_v2(mDb);
}

bool Database::open(const std::filesystem::path& file) {
    if (mDb) return true;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        Logger::Instance().Log(LogLevel::Fatal, "Database::open() -> cannot open {} : {}", file,
                               db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        if (db) sqlite3_close_v2(db);
        return false;
    }
    mDb = db;
    sqlite3_busy_timeout(mDb, 5000);
    // WAL keeps readers and the writer apart and survives a killed process; FULL syncs every
    // commit so an acknowledged upload is on disk.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL") ||
        !exec("PRAGMA foreign_keys=ON")) {
        sqlite3_close_v2(mDb);
        mDb = nullptr;
        return false;
    }
    return true;
}

void Database::noteFailure(int rc) {
    // SQLite answers SQLITE_FULL when a write finds no room; a failed sync of a full disk comes
    // as an I/O error carrying the system's error.
    int primary = rc & 0xff;
    int error = sqlite3_system_errno(mDb);
    bool full = primary == SQLITE_FULL ||
                (primary == SQLITE_IOERR && (error == ENOSPC || error == EDQUOT));
    if (full) {
        mFailure = Failure::DiskFull;
    } else if (mFailure == Failure::None) {
        mFailure = Failure::Other;
    }
}

bool Database::exec(const char* sql) {
    char* message = nullptr;
    if (int rc = sqlite3_exec(mDb, sql, nullptr, nullptr, &message); rc != SQLITE_OK) {
        noteFailure(rc);
        Logger::Instance().Log(LogLevel::Fatal, "Database::exec() -> {}",
                               message ? message : "failed");
        sqlite3_free(message);
        return false;
    }
    return true;
}

Statement Database::prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (int rc = sqlite3_prepare_v2(mDb, sql, -1, &statement, nullptr); rc != SQLITE_OK) {
        noteFailure(rc);
        Logger::Instance().Log(LogLevel::Fatal, "Database::prepare() -> {}", sqlite3_errmsg(mDb));
        statement = nullptr;
    }
    return Statement(this, mDb, statement);
}

int Database::changes() const { return sqlite3_changes(mDb); }

Transaction::Transaction(Database& db) : mDb(db) { mBegun = mDb.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    if (mBegun && !mDone) mDb.exec("ROLLBACK");
}

bool Transaction::commit() {
    if (!mBegun || mDone) return false;
    mDone = mDb.exec("COMMIT");
    return mDone;
}

} // namespace Tarn::Server
