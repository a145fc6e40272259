#pragma once

#include "Server/ServerSettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tarn::Server {

class Store;

/**
 * The content server: serves the editor's sign-in, session, version, project list and transfer
 * endpoints under "/tessary-server", and the accounts page under "/tessary-server/admin/", over
 * HTTP (loopback addresses only) or HTTPS, with its records in a Store (an SQLite file in the
 * data folder, or a PostgreSQL database that several servers share) and asset contents in files
 * under the data folder.
 *
 * Usage: ContentServer server(settings); server.open(); server.bind(); server.run();
 * run() blocks until stop() is called from another thread (or a signal handler thread).
 */
class ContentServer {
public:
    explicit ContentServer(ServerSettings settings);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    /// How open() prepares the data folder.
    enum class OpenMode {
        /// The server itself: takes the folder's lock (refused, naming the holder, while another
        /// server has it; shared by the servers of a shared database), then clears what an
        /// interrupted run left and marks recorded contents whose file is gone.
        Serve,
        /// For tools that only add records (add-user), beside a running server: the database
        /// alone; nothing is locked or cleaned up. With a shared database, beside every server
        /// that uses it.
        Accounts,
    };
    /// Prepares the data folder (mode 0700), the database and the asset folders; false (logged)
    /// on failure.
    bool open(OpenMode mode = OpenMode::Serve);
    /// Binds the listening socket; answers the port (a free one when the settings give 0), or -1
    /// (logged) when the address cannot be bound (a port another program listens on among
    /// them) or plain HTTP is asked for on a non-loopback address, or the certificate cannot be
    /// loaded.
    int bind();
    /// Serves requests until stop(); false when it could not serve.
    bool run();
    void stop();
    bool isRunning() const;

    enum class AddAccountResult { Added, Exists, Invalid, Failed };
    /// Adds an account with an Argon2id hash of the password (open() must have succeeded).
    /// Invalid: an e-mail without '@' or longer than 254 bytes, or a password shorter than 8 or
    /// longer than 1024 bytes. An administrator may give accounts new passwords on the
    /// accounts page.
    AddAccountResult addAccount(const std::string& email, std::string_view password,
                                bool administrator = false);

    /// What a collection of stored contents removed.
    struct Collection {
        int contents = 0; ///< records of contents that no snapshot refers to
        int files = 0;    ///< stored files that nothing names any more
    };
    /// Collects now what the server collects every collectSeconds: records of contents that no
    /// snapshot refers to and that were not used within contentGraceSeconds, the stored files
    /// nothing names (never one that an upload of any server is writing or about to record),
    /// and what servers that ended left behind (open() must have succeeded).
    Collection collect();

    /// The records (for tools and tests).
    Store& store();
    /// The client connections open now (for tools and tests).
    int openConnections() const;
    /// The client connections taken since the server began to serve (for tools and tests).
    std::uint64_t acceptedConnections() const;

    /// Whether plain HTTP may be served on a host: a literal loopback address or "localhost".
    static bool isLoopbackHost(const std::string& host);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace Tarn::Server
