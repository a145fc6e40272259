/*
 * Plays the editor's side of a transfer over HTTP for the server tests. The snapshot id from
 * uploadProject ties the steps together: sendFiles offers each file through bridge, uploads what
 * is refused and calls finish, and download reads the snapshot back. bridge and finish hand back
 * the reply unchecked, so tests can also expect refusals; the other steps record a wrong status as
 * a non-fatal failure and go on.
 */
#include "ProtocolSteps.h"

#include "Tarn/Core/Crc32.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace Tarn::Server::Testing {

using nlohmann::json;

// With exceptions off, a body that is not JSON gives a discarded value, for which is_object() and
// is_array() are false; callers test that before reading fields.
json parse(const Reply& reply) { return json::parse(reply.body, nullptr, false); }

std::uint32_t crcOf(const std::string& content) {
    return computeCrc32(0, content.data(), content.size());
}

std::pair<std::string, std::string> uploadProject(TestClient& c, const std::string& name,
                                                  const std::string& parent) {
    Reply reply = c.postForm("/api/v1/app/project/upload",
                             {{"name", name}, {"description", "first cut"}, {"parent", parent}});
    EXPECT_EQ(reply.status, 200) << reply.body;
    json body = parse(reply);
    // A refused request gives two empty ids, which callers can test for.
    if (!body.is_object() || !body.contains("project")) return {};
    return {body["project"]["id"].get<std::string>(), body["snapshot"]["id"].get<std::string>()};
}

std::string hashOf(const std::string& content) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                       nullptr, 0);
    // 32 bytes make 64 hexadecimal digits, plus the closing null.
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

Reply bridge(TestClient& c, const std::string& snapshot, const std::string& path,
             const std::string& content, bool withHash) {
    // floor/plan.bin gives plan.bin. Without a slash, rfind's npos plus 1 wraps to 0 and the whole
    // path is the name.
    std::string name = path.substr(path.rfind('/') + 1);
    TestClient::Fields fields = {{"name", name},
                                 {"checksum", std::to_string(crcOf(content))},
                                 {"size", std::to_string(content.size())},
                                 {"snapshot", snapshot},
                                 {"path", path}};
    if (withHash) fields.push_back({"hash", hashOf(content)});
    return c.postForm("/api/v1/app/asset/bridge", fields);
}

Reply finish(TestClient& c, const std::string& snapshot) {
    return c.postForm("/api/v1/app/project/finish", {{"snapshot", snapshot}});
}

int sendFiles(TestClient& c, const std::string& snapshot, const Files& files, bool finished) {
    int uploaded = 0;
    for (const auto& [path, content] : files) {
        Reply offered = bridge(c, snapshot, path, content);
        // 200 means the server took the file by its fingerprint, so no content is sent and it is
        // not counted.
        if (offered.status == 200) continue;
        EXPECT_EQ(offered.status, 404) << path << " " << offered.body;
        Reply sent = c.upload(snapshot, path, content);
        EXPECT_EQ(sent.status, 200) << path << " " << sent.body;
        ++uploaded;
    }
    if (finished) {
        EXPECT_EQ(finish(c, snapshot).status, 200);
    }
    return uploaded;
}

Files download(TestClient& c, const std::string& snapshot) {
    Reply listed = c.get("/api/v1/app/snapshot/" + snapshot + "?assets=true");
    EXPECT_EQ(listed.status, 200) << listed.body;
    Files files;
    json body = parse(listed);
    if (!body.is_object()) return files;
    for (const json& entry : body["asset_snapshot_entities"]) {
        Reply file = c.get("/files/asset/" + entry["asset"].get<std::string>());
        EXPECT_EQ(file.status, 200);
        // Compares the listed checksum and size with the bytes received, so a damaged file fails
        // even in tests that ignore the result.
        EXPECT_EQ(entry["asset_entity"]["checksum"].get<std::uint32_t>(), crcOf(file.body));
        EXPECT_EQ(entry["asset_entity"]["size"].get<std::size_t>(), file.body.size());
        files[entry["path"].get<std::string>()] = file.body;
    }
    return files;
}

} // namespace Tarn::Server::Testing
