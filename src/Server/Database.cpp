/*
 * Passes statement calls on to the backend of the database in use and remembers a failed bind, so
 * that a statement missing a value never runs; a transaction rolls itself back unless its commit
 * succeeded.
 */
#include "Server/Database.h"

namespace Tarn::Server {

Statement::~Statement() = default;

Statement& Statement::bind(int index, std::string_view text) {
    if (mBackend && !mBackend->bindText(index, text)) mFailed = true;
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (mBackend && !mBackend->bindInt(index, value)) mFailed = true;
    return *this;
}

Statement& Statement::bindNull(int index) {
    if (mBackend && !mBackend->bindNull(index)) mFailed = true;
    return *this;
}

bool Statement::step() {
    if (!mBackend || mFailed) return false;
    return mBackend->step();
}

bool Statement::run() {
    if (!mBackend || mFailed) return false;
    while (mBackend->step()) {
    }
    return !mBackend->failed();
}

// Unlike step(), the column readers use mBackend unchecked: read them only after step() returned
// true.
std::int64_t Statement::columnInt(int index) const { return mBackend->columnInt(index); }

std::string Statement::columnText(int index) const { return mBackend->columnText(index); }

bool Statement::columnIsNull(int index) const { return mBackend->columnIsNull(index); }

Transaction::Transaction(Database& db) : mDb(db) { mBegun = mDb.begin(); }

Transaction::~Transaction() {
    if (mBegun && !mDone) mDb.exec("ROLLBACK");
}

bool Transaction::commit() {
    if (!mBegun || mDone) return false;
    // A COMMIT that fails leaves mDone false, so the destructor still sends ROLLBACK.
    mDone = mDb.exec("COMMIT");
    return mDone;
}

} // namespace Tarn::Server
