#pragma once

#include "Server/ServerSettings.h"

#include <optional>
#include <string>
#include <vector>

namespace Tarn::Server {

/**
 * The command line of the server program:
 *
 *   tessary-server --data DIR --listen HOST:PORT [--tls-cert FILE --tls-key FILE]
 *                  [--database postgresql://...] [--staff-domain DOMAIN]
 *                  [--latest VERSION] [--minimum VERSION] [--max-upload BYTES] [--threads N]
 *   tessary-server add-user EMAIL --data DIR [--database postgresql://...] [--admin]
 *                                            (the password is read from standard input;
 *                                            --admin makes the account an administrator, an
 *                                            existing one too, whose password stays)
 *
 * Without --database the records are the SQLite file of the data folder; the program takes the
 * environment's TESSARY_DATABASE when the option is not given (main.cpp), which keeps a password
 * in the connection string out of the process list.
 * VERSION is "1.6.4-4" (a leading "v" is allowed); HOST is an IPv4 address, "localhost" or an
 * IPv6 address in brackets ("[::1]:8080"); PORT 0 picks a free port.
 */
struct ServerCommandLine {
    enum class Command { Serve, AddUser, Help };
    Command command = Command::Serve;
    ServerSettings settings;
    std::string email;          ///< add-user
    bool administrator = false; ///< add-user --admin

    /// Reads the arguments after the program name; empty with a message in error when they are
    /// not understood.
    static std::optional<ServerCommandLine> parse(const std::vector<std::string>& args,
                                                  std::string& error);
    static bool parseVersion(const std::string& text, VersionNumber& version);
    static bool parseListen(const std::string& text, std::string& host, int& port);
    static const char* usage();
};

} // namespace Tarn::Server
