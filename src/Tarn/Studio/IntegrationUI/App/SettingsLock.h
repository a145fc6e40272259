#pragma once

#include <string>

namespace Tarn::Studio::IntegrationUI {

/**
 * One editor at a time in a settings folder. Each editor writes the whole preference and layout
 * files from what it holds when it quits, so a second one on the same folder would drop what the
 * first one changed (its recent projects above all). The claim is an exclusive lock on a file in
 * the folder, held while the object lives (and never past the process: the system lets it go when
 * the process ends, however it ends). The file names the process that holds it.
 *
 * The lock file is opened without following a link and closed in programs the editor starts.
 */
class SettingsLock {
public:
    SettingsLock() = default;
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    enum class Claim {
        Taken,       ///< this object holds the folder now
        Held,        ///< another editor holds it (holder() names its process)
        Unavailable, ///< the lock file cannot be opened or locked (logged)
    };
    /// Claims the folder (a path ending with a separator) through the lock file of that name.
    Claim claim(const std::string& folder, const std::string& name);
    /// Lets go of the folder; nothing when it was not taken.
    void release();
    /// The process id that the holder wrote into the file, 0 when none could be read.
    int holder() const { return mHolder; }
    bool taken() const { return mFd >= 0; }

private:
    int mFd = -1;
    int mHolder = 0;
};

} // namespace Tarn::Studio::IntegrationUI
