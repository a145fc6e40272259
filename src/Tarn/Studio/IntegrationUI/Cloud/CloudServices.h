#pragma once

#include "Tarn/Studio/IntegrationUI/Cloud/TransferManifest.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/// The kinds of notification the account session shows.
enum class NotificationKind { Info, Success, Warning, Error };

/**
 * What the content-server client needs from the rest of the editor: where the server is, where
 * the stored session lives, how to tell the author something, and the clock. The shell fills the
 * process-wide set at start-up (GetCloudServices); tests hand their own set to the objects they
 * create. Every member has a working default.
 */
struct CloudServices {
    /// The server's address without "/tessary-server" (for example "https://content.example.org").
    /// Default: the environment variable TESSARY_SERVER, else the preferred address.
    std::function<std::string()> serverAddress;
    /// The stored session text (the preference's "c"); empty when none is stored.
    std::function<std::string()> readStoredSession;
    /// Replaces the stored session text and marks the preference for saving.
    std::function<void(const std::string&)> writeStoredSession;
    /// Shows a notification. Default: a log line.
    std::function<void(NotificationKind, const std::string& title, const std::string& text)> notify;
    /// The 16-byte key protecting the stored session; empty when none can be had. Default: the
    /// key file of the user's configuration folder (see LoadOrCreateSessionKey).
    std::function<std::string()> sessionKey;
    /// A monotonic clock in nanoseconds. Default: the steady clock.
    std::function<std::int64_t()> monotonicNanoseconds;
    /// Opens an address in the web browser. Default: OpenWithShell.
    std::function<bool(const std::string&)> openInBrowser;
    /// Asks the main window to end after this frame.
    std::function<void()> requestQuit;
    /// Sets the global context's named integer option "screen.layout.mode".
    std::function<void(int)> setScreenLayoutMode;
    /// The open project as the transfers reach it (its manifest and the calls that change it);
    /// none while no project is open. The shell hands in the editor's own. Default: none.
    std::function<std::optional<TransferProject>()> currentProject;
    /// Accounts whose e-mail ends with "@" followed by this domain are staff. Empty: nobody.
    /// Default: the environment variable TESSARY_STAFF_DOMAIN.
    std::string staffDomain;
    /// How long a project or file transfer may go without a byte moving before it is given up.
    std::chrono::milliseconds stallTimeout{30000};
    /// How many files a download fetches at once (at least one).
    std::size_t downloadsAtOnce = 8;
    /// Whether a transfer's files go over connections kept alive from one to the next, or each
    /// over a connection of its own.
    bool keepConnections = true;

    /// A set with every default in place.
    static CloudServices Defaults();
};

/// The process-wide set, created with the defaults on first use. Main thread.
CloudServices& GetCloudServices();

/// The server address the preference file holds; used when TESSARY_SERVER is not set. Until the
/// preference file loads, empty (no server).
void SetPreferredServerAddress(std::string address);
std::string GetPreferredServerAddress();

/// The stored session while no preference file holds it: kept for the running process only.
/// The preference file replaces both functions through readStoredSession/writeStoredSession.
std::string GetProcessStoredSession();
void SetProcessStoredSession(const std::string& text);

/// The user's configuration folder: $XDG_CONFIG_HOME/tessary, else ~/.config/tessary.
std::filesystem::path UserConfigFolder();

/**
 * The random 16-byte key of the stored session in "session.key" of the folder, made on first
 * use. The folder is created with mode 0700 when missing; the file is created with mode 0600
 * and never through a symbolic link. A file that is not a regular file, has other permissions
 * for group or others, or does not hold 32 hexadecimal digits is refused. Empty on failure
 * (logged): the session is then not stored.
 */
std::string LoadOrCreateSessionKey(const std::filesystem::path& folder);

} // namespace Tarn::Studio::IntegrationUI
