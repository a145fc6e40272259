// HTTPS: the server serves with a certificate, on any address, and marks its session cookie
// Secure.

#include "ServerFixture.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace Tarn::Server::Testing {
namespace {

namespace fs = std::filesystem;

/// Writes a self-signed certificate for 127.0.0.1 and its key as PEM files.
bool writeSelfSignedCertificate(const fs::path& certFile, const fs::path& keyFile) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name,
                                                  "IP:127.0.0.1");
        ok = san && X509_add_ext(cert, san, -1) && X509_sign(cert, key, EVP_sha256()) > 0;
        X509_EXTENSION_free(san);
    }
    if (ok) {
        std::FILE* out = std::fopen(certFile.c_str(), "w");
        ok = out && PEM_write_X509(out, cert);
        if (out) std::fclose(out);
        out = std::fopen(keyFile.c_str(), "w");
        ok = ok && out && PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
        if (out) std::fclose(out);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

class TlsServer : public ServerFixture {
protected:
    TemporaryFolder keys;
    TlsServer() {
        fs::create_directories(keys.path);
        settings.tlsCert = keys.path / "cert.pem";
        settings.tlsKey = keys.path / "key.pem";
        bool written = writeSelfSignedCertificate(settings.tlsCert, settings.tlsKey);
        EXPECT_TRUE(written);
    }
};

TEST_F(TlsServer, ServesHttpsWithASecureSessionCookie) {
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

} // namespace
} // namespace Tarn::Server::Testing
