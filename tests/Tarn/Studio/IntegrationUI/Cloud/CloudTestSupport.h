#pragma once

#include "Tarn/Core/Logger.h"
#include "Http/FakeServer.h"

#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SoftwareVersion.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncDownloadSessionImpl.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tarn::Studio::IntegrationUI::Testing {

struct Notification {
    NotificationKind kind;
    std::string title;
    std::string text;
};

/**
 * Services of one test: a server address, the stored session in memory, recorded notifications,
 * a fixed key, a clock the test moves, and a recorded browser and quit request.
 */
struct TestServices {
    std::string address;
    std::string stored;
    int storedWrites = 0;
    std::vector<Notification> notifications;
    std::string key = std::string("0123456789abcdef");
    std::int64_t nanoseconds = 1'000'000'000;
    std::vector<std::string> opened;
    int quitRequests = 0;
    int layoutMode = 0;
    CloudServices services;

    TestServices() {
        services = CloudServices::Defaults();
        services.serverAddress = [this] { return address; };
        services.readStoredSession = [this] { return stored; };
        services.writeStoredSession = [this](const std::string& text) {
            stored = text;
            ++storedWrites;
        };
        services.notify = [this](NotificationKind kind, const std::string& title,
                                 const std::string& text) {
            notifications.push_back({kind, title, text});
        };
        services.sessionKey = [this] { return key; };
        services.monotonicNanoseconds = [this] { return nanoseconds; };
        services.openInBrowser = [this](const std::string& target) {
            opened.push_back(target);
            return true;
        };
        services.requestQuit = [this] { ++quitRequests; };
        services.setScreenLayoutMode = [this](int mode) { layoutMode = mode; };
        services.staffDomain = "staff.example.org";
    }
    TestServices(const TestServices&) = delete;

    void advanceMilliseconds(std::int64_t ms) { nanoseconds += ms * 1'000'000; }
    const Notification& lastNotification() const { return notifications.back(); }
};

/// Collects every log line while it is installed; puts a console logger back when it ends.
class CapturedLog {
public:
    CapturedLog() : mLogger(new Capturing(this)) { Logger::Install(mLogger); }
    ~CapturedLog() { Logger::Install(new Logger()); }

    std::vector<std::string> lines() {
        std::lock_guard guard(mLock);
        return mLines;
    }
    bool contains(const std::string& text) {
        for (const std::string& line : lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    class Capturing : public Logger {
    public:
        explicit Capturing(CapturedLog* owner) : mOwner(owner) {}
        void Write(const char* line) override {
            std::lock_guard guard(mOwner->mLock);
            mOwner->mLines.emplace_back(line);
        }
        CapturedLog* mOwner;
    };
    Capturing* mLogger;
    std::mutex mLock;
    std::vector<std::string> mLines;
};

/// A fresh folder under the system's temporary folder for one test, removed with what it holds.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
                (std::filesystem::temp_directory_path() / "tarn-cloud-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) mPath = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

/// The bytes of a file; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// Writes the bytes to a file (replacing it), making its folders.
inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

/// Steps a session as the popup does, once per "frame", until it ends (or 20 s pass).
template <typename Session> SessionState StepUntilEnded(Session& session) {
    for (int frame = 0; frame < 4000 && !session.process(); ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return session.state();
}

/// The body of a version reply.
inline std::string VersionReply(SoftwareVersion latest, SoftwareVersion minimum) {
    auto json = [](SoftwareVersion v) {
        return nlohmann::json{
                {"major", v.major}, {"minor", v.minor}, {"patch", v.patch}, {"fix", v.fix}};
    };
    return nlohmann::json{{"latest", json(latest)}, {"minimum", json(minimum)}}.dump();
}

/// A server answering every request with these versions.
inline Http::Testing::FakeServer::Responder VersionServer(SoftwareVersion latest,
                                                          SoftwareVersion minimum) {
    return [body = VersionReply(latest, minimum)](const std::string&) {
        return Http::Testing::FakeServer::Reply(200, body);
    };
}

} // namespace Tarn::Studio::IntegrationUI::Testing
