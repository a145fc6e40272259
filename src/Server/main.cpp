// tessary-server: the content server the editor signs in to (see ServerCommandLine.h).

#include "Server/ContentServer.h"
#include "Server/PostgresDatabase.h"
#include "Server/ServerCommandLine.h"
#include "Server/Store.h"

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Tarn::Server;

namespace {

/// One line of standard input, without echo when it is a terminal.
std::string readPassword() {
    bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        // The prompt goes to stderr and only to a terminal, so a piped password causes no output.
        std::fputs("Password: ", stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only the echo flag is cleared; the other modes, line editing among them, stay as they
        // were, and saved puts everything back afterwards.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    // getline drops the '\n' but keeps the '\r' of a CRLF line, which would otherwise become part
    // of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The Enter key was not echoed either, so the cursor still stands on the prompt's line.
        std::fputs("\n", stderr);
    }
    return password;
}

// Returns the process's exit code: 0 when the account was added or made an administrator, 2 when
// the e-mail or password was rejected, 1 for every other failure.
int addUser(const ServerCommandLine& line) {
    // Only the account is added: a server may be running on the folder.
    ContentServer server(line.settings);
    if (!server.open(ContentServer::OpenMode::Accounts)) return 1;
    // Promotion is tried before any password is read, so an existing account causes no prompt.
    // When none is found, control falls through and the account is created with the administrator
    // flag.
    if (line.administrator) {
        // An existing account becomes an administrator; its password stays.
        if (auto account = server.store().findAccount(line.email)) {
            if (server.store().setAdministrator(account->id, true) != Store::WriteResult::Done) {
                return 1;
            }
            std::fprintf(stderr, "tessary-server: %s is an administrator\n",
                         account->email.c_str());
            return 0;
        }
    }
    switch (server.addAccount(line.email, readPassword(), line.administrator)) {
    case ContentServer::AddAccountResult::Added:
        std::fprintf(stderr, "tessary-server: added %s%s\n", line.email.c_str(),
                     line.administrator ? " as an administrator" : "");
        return 0;
    case ContentServer::AddAccountResult::Exists:
        std::fprintf(stderr, "tessary-server: %s already has an account\n", line.email.c_str());
        return 1;
    case ContentServer::AddAccountResult::Invalid:
        std::fprintf(stderr, "tessary-server: the e-mail needs an '@' and the password 8 to 1024 "
                             "characters\n");
        return 2;
    case ContentServer::AddAccountResult::Failed: break;
    }
    return 1;
}

int serve(const ServerCommandLine& line) {
    // Signals are taken by one waiting thread, which stops the server in an orderly way.
    sigset_t signals;
    // The mask is set before the server exists because new threads inherit it. A thread without it
    // could receive SIGINT or SIGTERM with the default action, which ends the process without
    // server.stop().
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed would otherwise raise SIGPIPE and end the
    // process; ignored, the write just fails with an error.
    std::signal(SIGPIPE, SIG_IGN);

    ContentServer server(line.settings);
    if (!server.open()) return 1;
    int port = server.bind();
    if (port < 0) return 1;
    const ServerSettings& s = line.settings;
    bool tls = !s.tlsCert.empty();
    // An IPv6 address needs brackets in a URL to keep its colons apart from the port's: "::1" with
    // port 8080 prints as [::1]:8080.
    std::string host = s.host.find(':') != std::string::npos ? "[" + s.host + "]" : s.host;
    std::printf("tessary-server: listening on %s://%s:%d/tessary-server\n", tls ? "https" : "http",
                host.c_str(), port);
    if (!s.staffDomain.empty()) {
        std::printf(
                "tessary-server: the accounts page for %s is %s://%s:%d/tessary-server/admin/\n",
                s.staffDomain.c_str(), tls ? "https" : "http", host.c_str(), port);
    }
    // Standard output is buffered in full when it is a pipe or file, so the address could stay
    // unseen for as long as run() lasts.
    std::fflush(stdout);

    std::thread waiter([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    });
    // Detached rather than joined: sigwait returns only on a signal, so a join would hang whenever
    // run() ends by itself.
    waiter.detach();
    return server.run() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto line = ServerCommandLine::parse(args, error);
    if (!line) {
        std::fprintf(stderr, "tessary-server: %s\n%s", error.c_str(), ServerCommandLine::usage());
        return 2;
    }
    // The environment's database, where the command line names none.
    std::string& database = line->settings.database;
    // An empty variable counts as unset. Since database is a reference into line's settings, the
    // assignment below reaches whichever command runs.
    if (const char* fromEnvironment = std::getenv("TESSARY_DATABASE");
        database.empty() && fromEnvironment && *fromEnvironment) {
        database = fromEnvironment;
        if (!Store::isPostgres(database)) {
            std::fprintf(stderr, "tessary-server: TESSARY_DATABASE must be a PostgreSQL connection "
                                 "string starting postgresql://\n");
            return 2;
        }
    } else if (!database.empty() && PostgresDatabase::hasPassword(database)) {
        // Only a warning: the command still runs with the string it was given.
        std::fprintf(stderr, "tessary-server: the --database connection string holds a password, "
                             "which every user of this machine sees in the process list: keep it "
                             "in ~/.pgpass or give the string in TESSARY_DATABASE instead\n");
    }
    switch (line->command) {
    case ServerCommandLine::Command::Help: std::fputs(ServerCommandLine::usage(), stdout); return 0;
    case ServerCommandLine::Command::AddUser: return addUser(*line);
    case ServerCommandLine::Command::Serve: return serve(*line);
    }
    return 0;
}
