/*
 * Gives the store tests a private PostgreSQL server, and each test a schema of its own in it.
 * FreshDatabase asks shared() for the process's one cluster; the first request runs start(), which
 * makes the folder, forks the keeper, runs initdb, starts the server through resume() and creates
 * the database. PostgreSQL's programs go through runAsClusterUser, SQL through run(), which opens
 * and closes a connection per call. The other methods build their paths from mFolder, so they need
 * a start() that succeeded.
 */
#include "PostgresCluster.h"

#include <libpq-fe.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Tarn::Server::Testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBin = "/usr/lib/postgresql/15/bin";
constexpr const char* kSetupHint = "run scripts/setup, which installs Debian's postgresql package";

/// A shell word: the text in single quotes.
std::string shellWord(const std::string& text) {
    // A single quote cannot be escaped inside single quotes, so each one closes the word, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

/// Runs a program as the cluster's user (postgres when this process is root) with its output
/// into a log file; answers its exit status (-1 when it could not run).
int runAsClusterUser(const std::vector<std::string>& command, const std::string& log) {
    // Looked up before the fork, as getpwnam may take locks that another thread holds at that
    // moment. Without root, user stays null and the child keeps its identity.
    const passwd* user = ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
    const uid_t uid = user ? user->pw_uid : 0;
    const gid_t gid = user ? user->pw_gid : 0;
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change or go away before the exec.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Appending lets successive commands share one log. The copies that dup2 makes do not
        // inherit O_CLOEXEC, so output survives the exec while this descriptor closes. It is
        // opened before the child gives up root.
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        // Only calls that are safe in a child of a process with threads, until the exec.
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 126 means the child could not change its user, 127 that the exec failed; a program killed by
    // a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The last 2000 bytes of a log, for an error message; a file that cannot be opened gives an empty
// text.
std::string tail(const std::string& log) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

} // namespace

std::string StoreParamName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::SQLite ? "SQLite" : "PostgreSQL";
}

bool PostgresCluster::run(const std::string& connection, const std::string& sql,
                          std::string& error) {
    PGconn* conn = PQconnectdb(connection.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it. A
        // failed connection needs PQfinish too.
        error = conn ? PQerrorMessage(conn) : "out of memory";
        if (conn) PQfinish(conn);
        return false;
    }
    PGresult* result = PQexec(conn, sql.c_str());
    ExecStatusType status = PQresultStatus(result);
    // Statements without rows end in COMMAND_OK, queries in TUPLES_OK; the rows themselves are
    // dropped. A null result reads as a fatal error, so it needs no check of its own.
    bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) error = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(conn);
    return ok;
}

PostgresCluster* PostgresCluster::shared(std::string& error) {
    static std::mutex mutex;
    static std::unique_ptr<PostgresCluster> cluster;
    static std::string failure;
    std::lock_guard lock(mutex);
    // A failed start is remembered in failure and not tried again: later tests get the same reason
    // at once. This relies on start() setting a reason whenever it returns false.
    if (!cluster && failure.empty()) {
        // If start() fails, made is destroyed here, and its destructor has the keeper clean up
        // whatever was begun.
        std::unique_ptr<PostgresCluster> made(new PostgresCluster());
        if (made->start(failure)) cluster = std::move(made);
    }
    error = failure;
    return cluster.get();
}

bool PostgresCluster::start(std::string& error) {
    const std::string initdb = std::string(kBin) + "/initdb";
    const std::string pgCtl = std::string(kBin) + "/pg_ctl";
    if (::access(initdb.c_str(), X_OK) != 0 || ::access(pgCtl.c_str(), X_OK) != 0) {
        error = std::string("PostgreSQL 15 is not installed (no ") + initdb + "): " + kSetupHint;
        return false;
    }
    const passwd* user = nullptr;
    if (::geteuid() == 0) {
        user = ::getpwnam("postgres");
        if (!user) {
            error = std::string("as root the tests run PostgreSQL as the user postgres, which "
                                "does not exist: ") +
                    kSetupHint;
            return false;
        }
    }
    char folder[] = "/tmp/tessary-pg-XXXXXX";
    // mkdtemp writes the final name into the array and makes the folder open to its owner alone,
    // which is why root must hand it to postgres below.
    if (!::mkdtemp(folder)) {
        error = "cannot make a folder for the cluster";
        return false;
    }
    mFolder = folder;
    if (user && ::chown(folder, user->pw_uid, user->pw_gid) != 0) {
        error = "cannot give the cluster's folder to the user postgres";
        return false;
    }
    // The keeper waits for this process to end (its pipe to close), then stops the cluster and
    // removes its folder; it leaves the process group, so that a test killed with its group
    // still has its cluster stopped.
    const std::string data = mFolder + "/data";
    const std::string log = mFolder + "/setup.log";
    // An immediate stop skips the orderly shutdown, which is no loss as the data is deleted next;
    // -w holds back the rm until the server is down.
    std::string stop = shellWord(pgCtl) + " -D " + shellWord(data) + " -m immediate -s -w stop";
    // The keeper itself stays root, but pg_ctl refuses to run as root.
    if (user) stop = "/usr/sbin/runuser -u postgres -- " + stop;
    const std::string script =
            "cat >/dev/null; " + stop + " >/dev/null 2>&1; rm -rf " + shellWord(mFolder);
    int pipeFds[2];
    // With O_CLOEXEC the write end is not passed on to programs started later, such as the server;
    // a copy held there would keep the keeper's cat from ever seeing the end.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "cannot make the keeper's pipe";
        return false;
    }
    // Forked before initdb, so that a failure in any later step still gets its folder removed.
    mKeeper = ::fork();
    if (mKeeper == 0) {
        ::setsid();
        ::dup2(pipeFds[0], STDIN_FILENO);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close_range(3, ~0U, 0);
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[0]);
    mKeeperPipe = pipeFds[1];

    // The role tessary becomes the superuser, which creating the extension below needs; trust lets
    // any system user, root included, connect as it without a password.
    if (runAsClusterUser({initdb, "-D", data, "-U", "tessary", "--auth=trust", "-N", "-E", "UTF8",
                          "--locale=C"},
                         log) != 0) {
        error = "initdb failed: " + tail(log);
        return false;
    }
    if (!resume(error)) return false;
    // The database tessary does not exist yet, so the first statement connects to postgres, which
    // initdb makes. Extensions belong to one database, hence the second address.
    const std::string postgres = "host=" + mFolder + " user=tessary dbname=postgres";
    if (!run(postgres, "CREATE DATABASE tessary", error) ||
        !run(databaseAddress(), "CREATE EXTENSION pg_stat_statements", error)) {
        error = "cannot make the test database: " + error;
        return false;
    }
    return true;
}

bool PostgresCluster::resume(std::string& error) {
    const std::string pgCtl = std::string(kBin) + "/pg_ctl";
    const std::string log = mFolder + "/setup.log";
    // Only a socket in the folder; no file is synced (the tests kill servers, never the
    // database); the statistics the tests read the database's work from.
    const std::string options = "-k " + mFolder +
                                " -c listen_addresses='' -c fsync=off -c full_page_writes=off "
                                "-c synchronous_commit=off -c max_connections=300 "
                                "-c shared_preload_libraries=pg_stat_statements";
    // pg_ctl passes the options through a shell, which turns listen_addresses='' into an empty
    // value. -w returns once the server accepts connections, so SQL can follow at once.
    if (runAsClusterUser({pgCtl, "-D", mFolder + "/data", "-l", mFolder + "/server.log", "-o",
                          options, "-w", "-s", "start"},
                         log) != 0) {
        error = "pg_ctl start failed: " + tail(log) + tail(mFolder + "/server.log");
        return false;
    }
    return true;
}

bool PostgresCluster::pause(std::string& error) {
    const std::string pgCtl = std::string(kBin) + "/pg_ctl";
    const std::string log = mFolder + "/setup.log";
    // A fast stop disconnects clients and rolls back their transactions instead of waiting for
    // them to leave.
    if (runAsClusterUser({pgCtl, "-D", mFolder + "/data", "-m", "fast", "-w", "-s", "stop"}, log) !=
        0) {
        error = "pg_ctl stop failed: " + tail(log);
        return false;
    }
    return true;
}

std::string PostgresCluster::databaseAddress() const {
    return "postgresql://tessary@/tessary?host=" + mFolder;
}

std::string PostgresCluster::newDatabase() {
    // The second schema of process 4321 is t4321_2; the letter is there because an unquoted SQL
    // name cannot begin with a digit.
    std::string schema = "t" + std::to_string(::getpid()) + "_" + std::to_string(++mSchemas);
    std::string error;
    if (!run(databaseAddress(), "CREATE SCHEMA " + schema, error)) {
        ADD_FAILURE() << "cannot make a schema for the test: " << error;
    }
    // %3D is an encoded equals sign: each connection made with this string starts with search_path
    // set to the schema, so unqualified table names land there.
    return databaseAddress() + "&options=-csearch_path%3D" + schema;
}

PostgresCluster::~PostgresCluster() {
    if (mKeeperPipe >= 0) ::close(mKeeperPipe);
    if (mKeeper > 0) {
        // The cluster is gone before the process ends.
        for (int i = 0; i < 300; ++i) {
            // Polls for at most 300 × 100 ms, about 30 seconds, so a stuck keeper cannot hang the
            // exit.
            if (::waitpid(mKeeper, nullptr, WNOHANG) == mKeeper) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

void FreshDatabase(StoreKind kind, std::string& database) {
    database.clear();
    if (kind == StoreKind::SQLite) return;
    std::string error;
    PostgresCluster* cluster = PostgresCluster::shared(error);
    // FAIL() returns from the function, which gtest allows only in a void one; hence the result
    // goes through a parameter.
    if (!cluster) FAIL() << "PostgreSQL cannot start for the tests: " << error;
    database = cluster->newDatabase();
}

} // namespace Tarn::Server::Testing
