/*
 * Checks how a content server address is put together from the server address, the fixed
 * /tessary-server prefix, a route and an optional id. The first test answers the address from a
 * local string; the second uses the default services, which depend on process-wide state, so it
 * restores the variable and clears the preference at the end.
 */
#include "Tarn/Studio/IntegrationUI/Cloud/CloudServices.h"
#include "Tarn/Studio/IntegrationUI/Cloud/ContentServerEndpoint.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Tarn::Studio::IntegrationUI {
namespace {

TEST(ContentServerEndpoint, JoinsTheAddressTheServerPathAndOneEncodedIdSegment) {
    CloudServices services;
    std::string address = "https://content.example.org/";
    // Captures the string by reference, so clearing it below changes the answer of the same
    // services object.
    services.serverAddress = [&] { return address; };
    EXPECT_EQ(ContentServerEndpoint(services, "/auth/login"),
              "https://content.example.org/tessary-server/auth/login");
    EXPECT_EQ(ContentServerEndpoint(services, "/api/v1/app/snapshot", "../../auth/logout?x=1"),
              "https://content.example.org/tessary-server/api/v1/app/snapshot/"
              "..%2f..%2fauth%2flogout%3fx%3d1");
    EXPECT_EQ(ContentServerEndpoint(services, "/files/asset", "a1-B2_c3.~"),
              "https://content.example.org/tessary-server/files/asset/a1-B2_c3.~");
    address.clear();
    EXPECT_EQ(ContentServerEndpoint(services, "/auth/login"), ""); // no server set: no address
}

TEST(ContentServerEndpoint, TheEnvironmentComesBeforeThePreferredAddress) {
    const char* old = std::getenv("TESSARY_SERVER");
    std::string saved = old ? old : "";
    SetPreferredServerAddress("https://preferred.example.org");
    CloudServices services = CloudServices::Defaults();

    setenv("TESSARY_SERVER", "http://127.0.0.1:4000", 1);
    EXPECT_EQ(ContentServerEndpoint(services, "/api/v1/version"),
              "http://127.0.0.1:4000/tessary-server/api/v1/version");
    // The same services object must notice this, so the variable is read on each call and not kept
    // from Defaults().
    unsetenv("TESSARY_SERVER");
    EXPECT_EQ(ContentServerEndpoint(services, "/api/v1/version"),
              "https://preferred.example.org/tessary-server/api/v1/version");

    if (old) setenv("TESSARY_SERVER", saved.c_str(), 1);
    SetPreferredServerAddress("");
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
