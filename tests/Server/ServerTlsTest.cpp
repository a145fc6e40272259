// HTTPS: the server serves with a certificate, on any address, and marks its session cookies
// (the editor's and the accounts page's) Secure.

#include "ServerFixture.h"

namespace Tarn::Server::Testing {
namespace {

namespace fs = std::filesystem;

class TlsServer : public ServerFixture {
protected:
    TemporaryFolder keys;
    TlsServer() {
        fs::create_directories(keys.path);
        settings.tlsCert = keys.path / "cert.pem";
        settings.tlsKey = keys.path / "key.pem";
        bool written = writeSelfSignedCertificate(settings.tlsCert, settings.tlsKey);
        EXPECT_TRUE(written);
        settings.staffDomain = "example.org";
    }
};

TEST_P(TlsServer, ServesHttpsWithASecureSessionCookie) {
    ASSERT_EQ(base.rfind("http://", 0), 0u);
    std::string secureBase = "https://" + base.substr(7);
    TestClient c(secureBase);
    c.caFile = settings.tlsCert.string();
    EXPECT_EQ(c.get("/api/v1/version").status, 200);
    Reply login = c.postForm("/auth/login", {{"email", kEmail}, {"password", kPassword}});
    ASSERT_EQ(login.status, 200);
    ASSERT_EQ(login.setCookies.size(), 1u);
    EXPECT_NE(login.setCookies[0].find("; Secure"), std::string::npos);
    EXPECT_EQ(c.get("/auth/ping").status, 200);
    // So are the accounts page's.
    Reply page = c.get("/admin/");
    ASSERT_EQ(page.status, 200);
    ASSERT_EQ(page.setCookies.size(), 1u);
    EXPECT_NE(page.setCookies[0].find("; Secure"), std::string::npos);

    // Plain HTTP is not spoken on the HTTPS port.
    EXPECT_NE(client()->get("/api/v1/version").status, 200);
}

TEST(ContentServer, RefusesACertificateItCannotLoad) {
    TemporaryFolder data;
    ServerSettings settings;
    settings.dataDir = data.path;
    settings.tlsCert = data.path / "missing-cert.pem";
    settings.tlsKey = data.path / "missing-key.pem";
    ContentServer server(settings);
    ASSERT_TRUE(server.open());
    EXPECT_EQ(server.bind(), -1);
}

TESSARY_ON_BOTH_STORES(TlsServer);

} // namespace
} // namespace Tarn::Server::Testing
