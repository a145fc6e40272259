// The client over HTTPS against the content server with a self-signed certificate.

#include "ServerFixture.h"

#include "Tarn/Http/Session.h"

#include <gtest/gtest.h>

namespace Tarn::Http {
namespace {

namespace fs = std::filesystem;

// Runs the server fixture over TLS with a certificate made for the test. The constructor writes
// the key files and fills the settings, because ServerFixture::SetUp() needs them in place.
class TlsContentServer : public Server::Testing::ServerFixture {
protected:
    Server::Testing::TemporaryFolder keys;
    std::string secureBase;
    TlsContentServer() {
        fs::create_directories(keys.path);
        settings.tlsCert = keys.path / "cert.pem";
        settings.tlsKey = keys.path / "key.pem";
        EXPECT_TRUE(Server::Testing::writeSelfSignedCertificate(settings.tlsCert, settings.tlsKey));
    }
    void SetUp() override {
        ServerFixture::SetUp();
        // Keeps host, port and path of the fixture's address and swaps only the seven-character
        // scheme.
        secureBase = "https://" + base.substr(std::string("http://").size());
    }
};

TEST_P(TlsContentServer, AnUntrustedPeerIsRefusedAndATrustedOneSetsASecureCookie) {
    Session session;
    session.setUrl(secureBase + "/auth/login");
    session.setForm({{"email", kEmail}, {"password", kPassword}});
    session.setTimeout(std::chrono::milliseconds(5000));
    Response untrusted = session.post();
    EXPECT_EQ(untrusted.status, 0);
    EXPECT_TRUE(untrusted.hasError());

    // A self-signed certificate is its own issuer, so the file doubles as the authority. The
    // session keeps its URL and form for the second post.
    session.setCertificateAuthority(settings.tlsCert);
    Response trusted = session.post();
    ASSERT_EQ(trusted.status, 200) << trusted.errorMessage;
    ASSERT_EQ(trusted.cookies.size(), 1u);
    // Reflects the Secure attribute of the cookie.
    EXPECT_TRUE(trusted.cookies.items[0].httpsOnly);
    EXPECT_EQ(trusted.cookies.items[0].path, "/tessary-server");
}

TESSARY_ON_SQLITE(TlsContentServer);

} // namespace
} // namespace Tarn::Http
