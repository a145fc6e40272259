/*
 * Decides whether the running version is still allowed, by comparing it with the minimum the
 * content server reports. IsValid is the gate: on its first call it runs update, which fetches and
 * parses the reply and stores both versions, and then it keeps the verdict for later calls.
 * Recheck can drop that verdict first, while UpdateAndGetCurrent refreshes the stored versions
 * without touching it. No lock guards this state, and a request blocks its caller until it is
 * answered or times out.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/VersionChecker.h"

#include "Tarn/Http/Session.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ContentServerEndpoint.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace Tarn::Studio::IntegrationUI {

namespace {

// A server that accepts the connection but never answers must not hold the editor forever.
constexpr std::chrono::milliseconds kVersionTimeout{15000};

} // namespace

std::optional<SoftwareVersion> ParseSoftwareVersion(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    SoftwareVersion version;
    const std::pair<const char*, std::int32_t*> members[] = {{"fix", &version.fix},
                                                             {"patch", &version.patch},
                                                             {"minor", &version.minor},
                                                             {"major", &version.major}};
    // The names are matched exactly and each value goes straight to its member, so the order of
    // this table does not matter. Other members of the object are ignored.
    for (const auto& [name, target] : members) {
        auto found = value.find(name);
        if (found == value.end() || !found->is_number_integer()) return std::nullopt;
        // Read as 64 bits first, so that 3000000000 is turned down by the range check instead of
        // being narrowed to a wrong 32-bit number.
        auto number = found->get<std::int64_t>();
        if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
        *target = static_cast<std::int32_t>(number);
    }
    return version;
}

// Major 1, minor 2, patch 3 and fix 4 give "v1.2.3-4".
std::string SoftwareVersion::text() const {
    return fmt::format("v{}.{}.{}-{}", major, minor, patch, fix);
}

VersionChecker::VersionChecker(const CloudServices& services, SoftwareVersion current)
    : mServices(services), mCurrent(current) {}

VersionChecker& VersionChecker::Get() {
    // Created once and never deleted, so the reference stays usable until the process ends.
    static VersionChecker* checker = new VersionChecker(GetCloudServices());
    return *checker;
}

std::unique_ptr<VersionChecker> VersionChecker::Create(const CloudServices& services,
                                                       SoftwareVersion current) {
    return std::make_unique<VersionChecker>(services, current);
}

bool VersionChecker::update() {
    Http::Session session;
    session.setUrl(ContentServerEndpoint(mServices, "/api/v1/version"));
    session.setTimeout(kVersionTimeout);
    Http::Response response = session.get();
    if (response.hasError()) {
        Logger::Instance().Log(LogLevel::Debug,
                               "Studio::IntegrationUI::VersionChecker::update() -> failed to "
                               "update version, status_code : {}, error : {}",
                               response.status, response.errorMessage);
        return false;
    }
    // The status is not examined: any reply whose body carries both versions counts.
    nlohmann::json reply = nlohmann::json::parse(response.text, nullptr, false);
    // Text that is not JSON parses to a discarded value, which is no object; both then stay empty
    // and the update fails below without an exception.
    std::optional<SoftwareVersion> latest;
    std::optional<SoftwareVersion> minimum;
    if (reply.is_object()) {
        if (auto found = reply.find("latest"); found != reply.end()) {
            latest = ParseSoftwareVersion(*found);
        }
        if (auto found = reply.find("minimum"); found != reply.end()) {
            minimum = ParseSoftwareVersion(*found);
        }
    }
    if (!latest || !minimum) {
        Logger::Instance().Log(LogLevel::Debug,
                               "Studio::IntegrationUI::VersionChecker::update() -> failed to "
                               "update version, status_code : {}, error : {}",
                               response.status, "the reply is not a version reply");
        return false;
    }
    // Stored only once both have parsed, so the two always come from the same reply.
    mLatest = *latest;
    mMinimum = *minimum;
    return true;
}

bool VersionChecker::IsValid() {
    if (mChecked) return mValid;
    mValid = false;
    // Set before the request, so a failed one is remembered as not valid too: later calls return
    // false at once instead of blocking again, until the flag is cleared.
    mChecked = true;
    if (!update()) return false;
    // A version equal to the minimum passes. The latest version plays no part in the verdict and
    // is only logged.
    mValid = !(mCurrent < mMinimum);
    const SoftwareVersion& c = mCurrent;
    const SoftwareVersion& l = mLatest;
    const SoftwareVersion& m = mMinimum;
    if (mValid) {
        Logger::Instance().Log(LogLevel::Debug,
                               "Studio::IntegrationUI::VersionChecker::IsValid() -> success, "
                               "current : v{}.{}.{}-{}, latest : v{}.{}.{}-{}, "
                               "minimum : v{}.{}.{}-{}",
                               c.major, c.minor, c.patch, c.fix, l.major, l.minor, l.patch, l.fix,
                               m.major, m.minor, m.patch, m.fix);
    } else {
        Logger::Instance().Log(LogLevel::Fatal,
                               "Studio::IntegrationUI::VersionChecker::IsValid() -> failed, "
                               "current : v{}.{}.{}-{}, latest : v{}.{}.{}-{}, "
                               "minimum : v{}.{}.{}-{}",
                               c.major, c.minor, c.patch, c.fix, l.major, l.minor, l.patch, l.fix,
                               m.major, m.minor, m.patch, m.fix);
    }
    return mValid;
}

bool VersionChecker::Recheck(bool force) {
    // Without force this may still send a request, if nothing has been checked yet.
    if (force) mChecked = false;
    return IsValid();
}

SoftwareVersion VersionChecker::UpdateAndGetCurrent(bool refresh) {
    // The result is dropped because the running version does not depend on the reply.
    if (refresh) update();
    return mCurrent;
}

} // namespace Tarn::Studio::IntegrationUI
