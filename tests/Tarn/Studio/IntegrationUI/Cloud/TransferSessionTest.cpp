// The transfer sessions on their own, against fake servers on a loopback port: a download into
// a folder or over the current project (as its manifest names it) changes nothing unless every
// file arrives whole, a file list that never comes fails in bounded time, and only plain paths
// inside the folder are taken.
#include "CloudTestSupport.h"
#include "Http/FakeServer.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Studio/IntegrationUI/Cloud/SyncDownloadSessionImpl.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferManifest.h"
#include "Tarn/Core/TransferPath.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using Testing::ReadAll;
using Testing::StepUntilEnded;
using Testing::TestServices;
using Testing::WriteAll;

TEST(TransferSession, ABrokenTransferLeavesNoFileUnderItsName) {
    // The server dies in the middle of a file: the reply promises more bytes than it sends.
    const std::string bytes = "complete content";
    const std::uint32_t checksum = computeCrc32(0, bytes.data(), bytes.size());
    Http::Testing::FakeServer fake([&](const std::string& request) {
        if (request.find("/api/v1/app/snapshot/") != std::string::npos) {
            return Http::Testing::FakeServer::Reply(
                    200, R"({"asset_snapshot_entities":[{"asset":"a","path":"kept.txt",
                "asset_entity":{"checksum":)" +
                                 std::to_string(checksum) + R"(,"size":16}}]})");
        }
        return std::string(
                "HTTP/1.1 200 OK\r\nContent-Length: 16\r\nConnection: close\r\n\r\ncomplete");
    });
    TestServices services;
    services.address = fake.address();
    Testing::ScratchFolder folder;
    WriteAll(folder.Path() / "kept.txt", "the old version"); // stays until a whole file replaces it
    SyncDownloadSessionImpl download(services.services, {}, "s1");
    ASSERT_TRUE(download.start(folder.Path()));
    EXPECT_EQ(StepUntilEnded(download), SESSION_FAILED);
    EXPECT_EQ(ReadAll(folder.Path() / "kept.txt"), "the old version");
    EXPECT_FALSE(fs::exists(folder.Path() / "kept.txt.part"));
}

// Every entry under a folder: a file's bytes, a link's target, "" for a folder.
std::map<std::string, std::string> FolderState(const fs::path& root) {
    std::map<std::string, std::string> state;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink()) {
            state[name] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            state[name + "/"] = "";
        } else {
            state[name] = ReadAll(it->path());
        }
    }
    return state;
}

// "Replace Current Project" against a server that fails on the changed model in every way a
// server can: the project folder is byte for byte as before, the session ends in bounded time and
// says which file failed and why. When everything arrives, changed and missing files are
// replaced, files the snapshot dropped go, and a link planted beside a file is never written
// through.
TEST(TransferSession, ReplacingTheCurrentProjectChangesNothingUnlessEveryFileArrives) {
    struct Served {
        const char* asset;
        const char* path;
        std::string bytes;
    };
    const std::string model = "new model bytes";
    const Served served[] = {{"p", "Mall.tsproj", "{\"new\": \"project\"}"},
                             {"m", "models/tri.glb", model},
                             {"w", "textures/wall.png", "wall"},   // listed as current, but lost
                             {"f", "textures/floor.png", "floor"}, // current: never fetched
                             {"n", "extra/new.bin", "brand new"}};
    const auto crc = [](const std::string& bytes) {
        return computeCrc32(0, bytes.data(), bytes.size());
    };
    nlohmann::json entities = nlohmann::json::array();
    for (const Served& file : served) {
        entities.push_back(
                {{"asset", file.asset},
                 {"path", file.path},
                 {"asset_entity", {{"checksum", crc(file.bytes)}, {"size", file.bytes.size()}}}});
    }
    const std::string snapshot = nlohmann::json{{"asset_snapshot_entities", entities}}.dump();
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 15\r\nConnection: close\r\n\r\n";

    using Http::Testing::FakeServer;
    struct Case {
        const char* name;
        std::string modelReply;
        const char* problem; // empty: the download succeeds
        bool cancel = false;
    };
    const Case cases[] = {
            {"everything arrives", FakeServer::Reply(200, model), ""},
            {"wrong bytes", FakeServer::Reply(200, "new model BYTES"),
             "does not match its checksum"},
            {"truncated body", head + "new mo", "closed"},
            {"server error", FakeServer::Reply(500, "oops"), "the server answered 500"},
            {"server error with its message", FakeServer::Reply(500, R"({"error":"no"})"),
             "models/tri.glb: the server answered 500: no"},
            {"not found", FakeServer::Reply(404, "{}"), "the server answered 404"},
            {"longer than listed", FakeServer::Reply(200, model + "tail"), "larger than 15 bytes"},
            {"endless body", FakeServer::Endless(), "larger than 15 bytes"},
            {"stalled", FakeServer::Stall(head + "new"), "nothing moved"},
            {"server gone", FakeServer::Hangup(), "models/tri.glb: "},
            {"cancelled mid-file", FakeServer::Stall(head + "new"), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::ScratchFolder folder;
        const fs::path root = folder.Path() / "Mall";
        const fs::path victim = folder.Path() / "victim.txt";
        WriteAll(victim, "outside the project");
        WriteAll(root / "Mall.tsproj", "{\"old\": \"project\"}");
        WriteAll(root / "models/tri.glb", "old model");
        WriteAll(root / "textures/floor.png", "floor");
        WriteAll(root / "images/old.png", "dropped by the snapshot");
        fs::create_symlink(victim, root / "models/tri.glb.part");
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [path, bytes] : std::vector<std::pair<std::string, std::string>>{
                     {"Mall.tsproj", ReadAll(root / "Mall.tsproj")},
                     {"models/tri.glb", "old model"},
                     {"textures/floor.png", "floor"},
                     {"textures/wall.png", "wall"},
                     {"images/old.png", "dropped by the snapshot"}}) {
            list.push_back({{"checksum", crc(bytes)}, {"path", path}, {"size", bytes.size()}});
        }
        std::ofstream(root / "Mall.download.asset") << nlohmann::json{{"assets", list}}.dump(4);
        const auto before = FolderState(root);

        FakeServer fake([&](const std::string& request) {
            if (request.find("/api/v1/app/snapshot/s2") != std::string::npos)
                return FakeServer::Reply(200, snapshot);
            if (request.find("/files/asset/m ") != std::string::npos) return c.modelReply;
            for (const Served& file : served) {
                if (request.find(std::string("/files/asset/") + file.asset + " ") !=
                    std::string::npos)
                    return FakeServer::Reply(200, file.bytes);
            }
            return FakeServer::Reply(404, "{}");
        });
        TestServices test;
        test.address = fake.address();
        test.services.stallTimeout = std::chrono::milliseconds(300);
        TransferManifest current;
        current.projectFile = root / "Mall.tsproj";
        SyncDownloadSessionImpl download(test.services, {}, "s2");
        ASSERT_TRUE(download.start(current));
        const auto start = std::chrono::steady_clock::now();
        if (c.cancel) {
            // Cancelled once the model's bytes have started to arrive.
            const auto receiving = [&] {
                for (const auto& [name, bytes] : FolderState(root))
                    if (name.rfind("models/.tri.glb.", 0) == 0 && !bytes.empty()) return true;
                return false;
            };
            for (int frame = 0; frame < 2000 && !receiving(); ++frame) {
                download.process();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_TRUE(receiving());
            download.cancel();
            EXPECT_TRUE(download.process()); // ended at once
            for (int i = 0; i < 200 && FolderState(root) != before; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const SessionState ended = StepUntilEnded(download);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(ReadAll(victim), "outside the project");

        if (std::string(c.problem).empty() && !c.cancel) {
            EXPECT_EQ(ended, SESSION_FINISHED) << download.failureText();
            for (const Served& file : served) EXPECT_EQ(ReadAll(root / file.path), file.bytes);
            EXPECT_FALSE(fs::exists(root / "images/old.png"));
            EXPECT_TRUE(fs::is_symlink(root / "models/tri.glb.part"));
            for (const std::string& request : fake.requests())
                EXPECT_EQ(request.find("/files/asset/f "), std::string::npos);
            continue;
        }
        EXPECT_EQ(ended, SESSION_FAILED);
        EXPECT_EQ(FolderState(root), before);
        if (!c.cancel) {
            // Files are fetched several at once: others may fail beside the model (this fake
            // server answers one connection at a time), and the model's problem is named.
            const std::string why = download.failureText();
            const std::size_t at = why.find("models/tri.glb: ");
            ASSERT_NE(at, std::string::npos) << why;
            const std::string own = why.substr(at, why.find("; ", at) - at);
            EXPECT_NE(own.find(c.problem), std::string::npos) << why;
        }
    }
}

// The file list itself never ending, never coming or refused: the download fails in bounded
// time, says so, and the editor goes on (no reply is held in memory beyond its limit).
TEST(TransferSession, AFileListThatNeverEndsOrNeverComesFailsTheDownload) {
    using Http::Testing::FakeServer;
    struct Case {
        std::string reply;
        const char* problem;
    };
    const Case cases[] = {
            {FakeServer::Endless(), "larger than"},
            {FakeServer::Stall("HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n{\"asset"),
             "nothing moved"},
            {FakeServer::Reply(500, "{}"), "the server answered 500"},
            {FakeServer::Reply(200, "[1, 2]"), "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        FakeServer fake([&](const std::string&) { return c.reply; });
        TestServices test;
        test.address = fake.address();
        test.services.stallTimeout = std::chrono::milliseconds(300);
        Testing::ScratchFolder folder;
        WriteAll(folder.Path() / "kept.txt", "kept");
        SyncDownloadSessionImpl download(test.services, {}, "s1");
        ASSERT_TRUE(download.start(folder.Path()));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(StepUntilEnded(download), SESSION_FAILED);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_LT(fake.endlessBytesSent(), FakeServer::kEndlessBytes / 8);
        const std::string why = download.failureText();
        EXPECT_EQ(why.rfind("the file list: ", 0), 0u) << why;
        EXPECT_NE(why.find(c.problem), std::string::npos) << why;
        EXPECT_EQ(ReadAll(folder.Path() / "kept.txt"), "kept");
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
