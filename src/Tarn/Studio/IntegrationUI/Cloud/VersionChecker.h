#pragma once

#include "Tarn/Studio/IntegrationUI/Cloud/SoftwareVersion.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace Tarn::Studio::IntegrationUI {

struct CloudServices;

/// The integer members "major", "minor", "patch" and "fix" of a JSON object; nothing when one is
/// missing, not an integer or out of range.
std::optional<SoftwareVersion> ParseSoftwareVersion(const nlohmann::json& value);

/**
 * Whether the running version may be used: asks the content server once per run for the newest
 * and the oldest allowed versions and keeps the answer. Main thread; the request blocks the frame
 * that makes it.
 */
class VersionChecker {
public:
    explicit VersionChecker(const CloudServices& services,
                            SoftwareVersion current = kCurrentVersion);

    /// The process-wide checker over GetCloudServices(), created on first use.
    static VersionChecker& Get();
    static std::unique_ptr<VersionChecker> Create(const CloudServices& services,
                                                  SoftwareVersion current = kCurrentVersion);

    /// Sends "/api/v1/version"; true when the server answered with both versions. A failed
    /// request leaves latest and minimum as they were.
    bool update();
    /// The cached answer; at the first call (or after Retry) asks the server.
    bool IsValid();
    /// Clears the cached answer when forced, then IsValid().
    bool Recheck(bool force);
    /// Asks the server first when the flag is set; the running version.
    SoftwareVersion UpdateAndGetCurrent(bool refresh);

    const SoftwareVersion& current() const { return mCurrent; }
    const SoftwareVersion& latest() const { return mLatest; }
    const SoftwareVersion& minimum() const { return mMinimum; }
    bool isChecked() const { return mChecked; }
    /// Forgets the cached answer (the next IsValid asks again).
    void clearChecked() { mChecked = false; }

private:
    const CloudServices& mServices; // not owned
    bool mValid = false;
    bool mChecked = false;
    SoftwareVersion mCurrent;
    SoftwareVersion mLatest{1, 0, 0, 0};
    SoftwareVersion mMinimum{1, 0, 0, 0};
};

} // namespace Tarn::Studio::IntegrationUI
