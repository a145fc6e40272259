/*
 * Turns the program's arguments into a command and its settings, or into one message saying what
 * is wrong. parse() takes an optional leading add-user with its e-mail, then walks the options,
 * handing versions, addresses and numbers to the small parsers. Rules that involve several options
 * are checked after the walk, so the options may come in any order. An option given twice keeps
 * its last value.
 */
#include "Server/ServerCommandLine.h"

#include "Server/Store.h"

#include <charconv>

namespace Tarn::Server {

namespace {

// Accepts the text only when all of it is a number in the range of T: "12x" stops before the end
// and " 12" or "+12" does not start as one. After trailing characters value may already have been
// changed, so callers must not use it on failure.
template <typename T> bool parseNumber(const std::string& text, T& value) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

const char* ServerCommandLine::usage() {
    return "usage: tessary-server --data DIR --listen HOST:PORT [--tls-cert FILE --tls-key FILE]\n"
           "                      [--database postgresql://...] [--staff-domain DOMAIN]\n"
           "                      [--latest VERSION] [--minimum VERSION] [--max-upload BYTES]\n"
           "                      [--threads N]\n"
           "       tessary-server add-user EMAIL --data DIR [--database postgresql://...]\n"
           "                      [--admin]  (password on standard input; --admin makes the\n"
           "                      account an administrator, an existing one too)\n"
           "The database may also come from the environment's TESSARY_DATABASE.\n";
}

// Each part runs up to its own separator, the last to the end of the text: "v1.6.4-4" gives 1, 6,
// 4 and 4. "1.6.4" fails for want of the "-", and "1.6.4-4.1" because "4.1" is no whole number.
// version is written only on success.
bool ServerCommandLine::parseVersion(const std::string& text, VersionNumber& version) {
    std::string rest = !text.empty() && text[0] == 'v' ? text.substr(1) : text;
    const char separators[] = {'.', '.', '-', '\0'};
    VersionNumber parsed;
    int* target[] = {&parsed.major, &parsed.minor, &parsed.patch, &parsed.fix};
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t end = separators[i] ? rest.find(separators[i], start) : rest.size();
        if (end == std::string::npos) return false;
        if (!parseNumber(rest.substr(start, end - start), *target[i]) || *target[i] < 0) {
            return false;
        }
        start = end + 1;
    }
    version = parsed;
    return true;
}

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8080" gives "::1"
// and 8080. host and port are left alone on failure.
bool ServerCommandLine::parseListen(const std::string& text, std::string& host, int& port) {
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string name = text.substr(0, colon);
    if (name.front() == '[') {
        // Three characters are the least that leave something between the brackets, so "[]" is
        // refused.
        if (name.size() < 3 || name.back() != ']') return false;
        name = name.substr(1, name.size() - 2);
    } else if (name.find(':') != std::string::npos) {
        return false; // an IPv6 address needs its brackets
    }
    int number = 0;
    if (!parseNumber(text.substr(colon + 1), number) || number < 0 || number > 65535) return false;
    host = name;
    port = number;
    return true;
}

std::optional<ServerCommandLine> ServerCommandLine::parse(const std::vector<std::string>& args,
                                                          std::string& error) {
    ServerCommandLine line;
    bool listenGiven = false;
    std::size_t i = 0;
    if (!args.empty() && args[0] == "add-user") {
        // rfind with position 0 tests only the start of the text, so an option in the e-mail's
        // place is caught.
        if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
            error = "add-user needs an e-mail";
            return std::nullopt;
        }
        line.command = Command::AddUser;
        line.email = args[1];
        i = 2;
    }
    for (; i < args.size(); ++i) {
        const std::string& option = args[i];
        // Help returns at once, before the checks for required options. It and --admin take no
        // value, so both are handled before the next argument is consumed.
        if (option == "--help" || option == "-h") {
            line.command = Command::Help;
            return line;
        }
        if (option == "--admin" && line.command == Command::AddUser) {
            line.administrator = true;
            continue;
        }
        // The option's name has not been checked yet, so the message covers both an unknown option
        // and a missing value.
        if (i + 1 >= args.size()) {
            error = "unknown option or missing value: " + option;
            return std::nullopt;
        }
        const std::string& value = args[++i];
        ServerSettings& s = line.settings;
        bool ok = true;
        if (option == "--data") {
            s.dataDir = value;
        } else if (option == "--listen") {
            ok = parseListen(value, s.host, s.port);
            listenGiven = ok;
        } else if (option == "--database") {
            s.database = value;
            // This message leaves out the value, unlike the general one below, because a
            // connection string may hold a password.
            if (!Store::isPostgres(value)) {
                error = "bad value for --database: a PostgreSQL connection string starting "
                        "postgresql:// is expected (without it the data folder holds the records)";
                return std::nullopt;
            }
        } else if (option == "--staff-domain") {
            s.staffDomain = value;
            ok = !value.empty() && value.find('@') == std::string::npos &&
                 value.find('/') == std::string::npos;
        } else if (option == "--tls-cert") {
            s.tlsCert = value;
        } else if (option == "--tls-key") {
            s.tlsKey = value;
        } else if (option == "--latest") {
            ok = parseVersion(value, s.latest);
        } else if (option == "--minimum") {
            ok = parseVersion(value, s.minimum);
        } else if (option == "--max-upload") {
            // Zero is refused as well as anything above the limit; this message names the range,
            // which the general one would not.
            ok = parseNumber(value, s.maxUploadBytes) && s.maxUploadBytes > 0 &&
                 s.maxUploadBytes <= kMaxUploadLimit;
            if (!ok) {
                error = "bad value for --max-upload: " + value + " (1 to " +
                        std::to_string(kMaxUploadLimit) + " bytes: files stay below 4 GiB)";
                return std::nullopt;
            }
        } else if (option == "--threads") {
            ok = parseNumber(value, s.threads) && s.threads > 0 && s.threads <= 1024;
        } else {
            error = "unknown option: " + option;
            return std::nullopt;
        }
        if (!ok) {
            error = "bad value for " + option + ": " + value;
            return std::nullopt;
        }
    }
    // Needed by both commands, whereas --listen is asked of the serving one alone.
    if (line.settings.dataDir.empty()) {
        error = "--data DIR is required";
        return std::nullopt;
    }
    if (line.command == Command::Serve && !listenGiven) {
        error = "--listen HOST:PORT is required";
        return std::nullopt;
    }
    // The two differ in being empty exactly when one was given without the other; both or neither
    // pass.
    if (line.settings.tlsCert.empty() != line.settings.tlsKey.empty()) {
        error = "--tls-cert and --tls-key go together";
        return std::nullopt;
    }
    return line;
}

} // namespace Tarn::Server
