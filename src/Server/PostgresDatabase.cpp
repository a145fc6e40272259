/*
 * Runs SQL on a PostgreSQL server through libpq, behind the statement and database interfaces that
 * the rest of the server uses. SQL written with ? marks is renumbered to $1, $2 and so on, its
 * values are bound as text, and the first step sends it and fetches the whole result. Every
 * statement goes through the one connection its database object owns, and reports changed rows or
 * the kind of failure back to that object. A connection has to be opened before statements are
 * stepped, and its session settings are applied again whenever it is re-established.
 */
#include "Server/PostgresDatabase.h"

#include "Tarn/Core/Logger.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

namespace Tarn::Server {

namespace {

/// libpq's messages end in a line break; the log line does not.
std::string messageOf(const char* text) {
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

class PostgresStatement final : public StatementBackend {
public:
    PostgresStatement(PostgresDatabase& owner, std::string sql)
        : mOwner(owner), mSql(std::move(sql)) {}
    ~PostgresStatement() override {
        if (mResult) PQclear(mResult);
    }

    bool bindText(int index, std::string_view text) override {
        // Text goes as a parameter of its own: a NUL byte would end it early, so it is refused.
        if (index < 1 || text.find('\0') != std::string_view::npos) return false;
        // The value is copied, so the caller's text need not outlive the call.
        place(index) = std::string(text);
        return true;
    }
    bool bindInt(int index, std::int64_t value) override {
        if (index < 1) return false;
        place(index) = std::to_string(value);
        return true;
    }
    bool bindNull(int index) override {
        if (index < 1) return false;
        place(index).reset();
        return true;
    }

    bool step() override {
        if (mFailed) return false;
        // The first call runs the statement, later ones only move through rows already in memory.
        // With two rows mRow goes from -1 to 0, 1, then 2, where the answer is false. A command
        // without rows returns false at once too, so only failed() tells an error from the end.
        if (!mResult && !execute()) return false;
        return ++mRow < PQntuples(mResult);
    }
    bool failed() const override { return mFailed; }

    std::int64_t columnInt(int index) const override {
        const char* text = PQgetvalue(mResult, mRow, index);
        // libpq gives an empty string for NULL, so NULL reads as 0 here; columnIsNull() tells them
        // apart.
        if (!text || !*text) return 0;
        // A truth value comes as "t" or "f".
        if (text[0] == 't' && text[1] == '\0') return 1;
        if (text[0] == 'f' && text[1] == '\0') return 0;
        // Parsing stops at the first character that is no digit: "12.50" gives 12, and text
        // without a leading number leaves 0.
        std::int64_t value = 0;
        std::from_chars(text, text + std::strlen(text), value);
        return value;
    }
    std::string columnText(int index) const override {
        // The length comes from libpq, and a NULL column gives an empty string.
        return std::string(PQgetvalue(mResult, mRow, index),
                           static_cast<std::size_t>(PQgetlength(mResult, mRow, index)));
    }
    bool columnIsNull(int index) const override { return PQgetisnull(mResult, mRow, index) != 0; }

private:
    std::optional<std::string>& place(int index) {
        // Indexes start at 1 and may be bound in any order. Binding 3 first makes three places,
        // and 1 and 2 are sent as NULL unless they are bound later.
        if (static_cast<std::size_t>(index) > mValues.size()) mValues.resize(index);
        return mValues[static_cast<std::size_t>(index) - 1];
    }

    bool execute() {
        std::vector<const char*> values;
        // These pointers borrow from mValues, which must not change until PQexecParams returns.
        for (const auto& value : mValues) values.push_back(value ? value->c_str() : nullptr);
        // No parameter types are given, so the server infers them from the SQL. The final 0 asks
        // for results as text, which columnInt() relies on.
        mResult = PQexecParams(mOwner.connection(), mSql.c_str(), static_cast<int>(values.size()),
                               nullptr, values.data(), nullptr, nullptr, 0);
        ExecStatusType status = mResult ? PQresultStatus(mResult) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            // This is an empty string for commands such as CREATE TABLE, which then count as 0
            // changes.
            const char* rows = PQcmdTuples(mResult);
            int changed = 0;
            if (rows && *rows) std::from_chars(rows, rows + std::strlen(rows), changed);
            mOwner.noteChanges(changed);
            return true;
        }
        // Set for good: a later step() returns false rather than sending the statement again, even
        // when libpq returned no result object.
        mFailed = true;
        mOwner.noteState(mResult ? PQresultErrorField(mResult, PG_DIAG_SQLSTATE) : nullptr);
        Logger::Instance().Log(LogLevel::Warning, "Statement::step() -> {}",
                               messageOf(mResult ? PQresultErrorMessage(mResult)
                                                 : PQerrorMessage(mOwner.connection())));
        return false;
    }

    PostgresDatabase& mOwner;
    std::string mSql;
    std::vector<std::optional<std::string>> mValues;
    PGresult* mResult = nullptr; // owned
    int mRow = -1;
    bool mFailed = false;
};

/// Notices (a table that already exists, and the like) are not the server's log.
void ignoreNotice(void*, const char*) {}

} // namespace

PostgresDatabase::~PostgresDatabase() {
    if (mConn) PQfinish(mConn);
}

bool PostgresDatabase::open(const std::string& connection) {
    // An open connection is kept as it is, whatever string is passed now.
    if (mConn) return true;
    // The connection string may set any of these itself: it is expanded after them.
    const char* keys[] = {"connect_timeout", "application_name", "client_encoding", "dbname",
                          nullptr};
    const char* values[] = {"10", "tessary-server", "UTF8", connection.c_str(), nullptr};
    mConn = PQconnectdbParams(keys, values, 1);
    // libpq returns an object even for a failed connection, holding the error message; it still
    // has to be finished. Null means it ran out of memory.
    if (!mConn || PQstatus(mConn) != CONNECTION_OK) {
        Logger::Instance().Log(LogLevel::Fatal, "Database::open() -> cannot connect to {} : {}",
                               describe(connection),
                               messageOf(mConn ? PQerrorMessage(mConn) : "out of memory"));
        if (mConn) PQfinish(mConn);
        mConn = nullptr;
        return false;
    }
    PQsetNoticeProcessor(mConn, ignoreNotice, nullptr);
    if (!prepareSession()) {
        PQfinish(mConn);
        mConn = nullptr;
        return false;
    }
    return true;
}

bool PostgresDatabase::prepareSession() {
    // A request waits for a row another server holds, but not for ever.
    return exec("SET lock_timeout = '30s'");
}

// This is the state libpq last saw; nothing is sent, so a lost link shows only after an operation
// has run into it.
bool PostgresDatabase::healthy() const { return mConn && PQstatus(mConn) == CONNECTION_OK; }

bool PostgresDatabase::reconnect() {
    if (!mConn) return false;
    if (healthy()) return true;
    // Reconnects with the parameters given to open(), in the same object. The server side is a new
    // session, so what SET changed is gone and prepareSession() has to run again.
    PQreset(mConn);
    if (!healthy()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Database::reconnect() -> the database does not answer : {}",
                               messageOf(PQerrorMessage(mConn)));
        return false;
    }
    return prepareSession();
}

// Sorts by SQLSTATE: 53100 is a full disk, and class 23 covers integrity violations, such as 23505
// for a duplicate key. Without a state, as when the link broke, it is Other.
void PostgresDatabase::noteState(const char* sqlState) {
    std::string_view state = sqlState ? sqlState : "";
    if (state == "53100") {
        noteFailure(Failure::DiskFull);
    } else if (state.substr(0, 2) == "23") {
        noteFailure(Failure::Constraint);
    } else {
        noteFailure(Failure::Other);
    }
}

bool PostgresDatabase::exec(const char* sql) {
    PGresult* result = PQexec(mConn, sql);
    ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) {
        noteState(result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr);
        Logger::Instance().Log(
                LogLevel::Fatal, "Database::exec() -> {}",
                messageOf(result ? PQresultErrorMessage(result) : PQerrorMessage(mConn)));
    }
    if (result) PQclear(result);
    return ok;
}

// Turns "a = ? AND b = '?'" into "a = $1 AND b = '?'". A doubled quote inside a literal closes and
// reopens it, which leaves the rest quoted as it should be. Any ? outside quotes becomes a
// parameter, so the SQL cannot use it as an operator.
std::string PostgresDatabase::numberParameters(const char* sql) {
    std::string text;
    int next = 0;
    char quote = 0;
    for (const char* c = sql; *c; ++c) {
        if (quote) {
            if (*c == quote) quote = 0;
            text += *c;
        } else if (*c == '\'' || *c == '"') {
            quote = *c;
            text += *c;
        } else if (*c == '?') {
            text += '$' + std::to_string(++next);
        } else {
            text += *c;
        }
    }
    return text;
}

// Nothing reaches the server here, so an error in the SQL shows at the first step(). The statement
// keeps a reference to this object, which must outlive it.
Statement PostgresDatabase::prepare(const char* sql) {
    return Statement(std::make_unique<PostgresStatement>(*this, numberParameters(sql)));
}

std::string PostgresDatabase::describe(const std::string& connection) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
    if (!options) {
        if (error) PQfreemem(error);
        return "a database (its address cannot be read)";
    }
    std::string host, port, dbname, user;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val) continue;
        std::string_view key = option->keyword;
        if (key == "host") host = option->val;
        if (key == "port") port = option->val;
        if (key == "dbname") dbname = option->val;
        if (key == "user") user = option->val;
    }
    PQconninfoFree(options);
    std::string shown = "postgresql://" + (user.empty() ? "" : user + "@");
    shown += host.find('/') == std::string::npos ? host : "";
    if (!port.empty()) shown += ":" + port;
    shown += "/" + dbname;
    // A host with a slash is a socket directory, which would be misread as part of the path, so it
    // goes in the query.
    if (host.find('/') != std::string::npos) shown += "?host=" + host;
    return shown;
}

// Looks only at the string itself: a password from the environment or a password file does not
// count, nor does an empty one. An unreadable string gives false.
bool PostgresDatabase::hasPassword(const std::string& connection) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
    if (!options) {
        if (error) PQfreemem(error);
        return false;
    }
    bool password = false;
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        if (option->val && std::strcmp(option->keyword, "password") == 0 && *option->val) {
            password = true;
        }
    }
    PQconninfoFree(options);
    return password;
}

} // namespace Tarn::Server
