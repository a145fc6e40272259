#include "CloudTestSupport.h"
#include "Http/FakeServer.h"
#include "HeadlessForm.h"

#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/LandingForms.h"
#include "Tarn/Studio/IntegrationUI/Cloud/PopupSoftwareUpdate.h"
#include "Tarn/Studio/IntegrationUI/Cloud/VersionChecker.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace ConfirmBoxes = Tarn::Studio::ConfirmBoxes;

using Http::Testing::FakeServer;
using Http::Testing::RequestBody;
using Testing::TestServices;
using Testing::HeadlessForm;
using Testing::kBackspace;
using Testing::VersionServer;

/// A server that signs in "ada@example.org" with "secret" and refuses anything else.
FakeServer::Responder SignInServer() {
    return [](const std::string& request) {
        if (RequestBody(request) == "email=ada%40example.org&password=secret") {
            return FakeServer::Reply(200, R"({"email":"ada@example.org"})",
                                     {"Set-Cookie: tessary_session=t; Path=/tessary-server"});
        }
        return FakeServer::Reply(401, "{}");
    };
}

TEST_F(HeadlessForm, SignInSubmitsOnEnterInEitherFieldButTheButtonNeedsBothTexts) {
    FakeServer server(SignInServer());
    TestServices test;
    test.address = server.address();
    AccountSession session(test.services);
    SignInFormState state;
    auto draw = [&] { RenderSignInForm(session, state, test.services); };
    warmUp(draw);
    EXPECT_EQ(test.layoutMode, -1);
    constexpr ImU32 kFailedBorder = 0x400000FF;
    EXPECT_FALSE(DrawnInColour(kFailedBorder));

    click(state.emailField, draw);
    type("ada@example.org", draw);
    click(state.signInButton, draw); // no password: the button does nothing
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(state.email, "ada@example.org");

    click(state.emailField, draw);
    type("x", draw);
    pressEnter(draw); // Enter after an edit submits even without a password
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(state.failed);
    EXPECT_EQ(state.email, "ada@example.orgx"); // kept for another try
    EXPECT_EQ(test.lastNotification().text, "Wrong e-mail or password");
    EXPECT_TRUE(DrawnInColour(kFailedBorder)); // both fields are marked

    // Fix the e-mail, type the password and press Enter in the password field.
    click(state.emailField, draw);
    ImGui::GetIO().KeysDown[kBackspace] = true;
    frame(draw);
    ImGui::GetIO().KeysDown[kBackspace] = false;
    frame(draw);
    EXPECT_EQ(state.email, "ada@example.org");
    click(state.passwordField, draw);
    type("secrex", draw);
    pressEnter(draw);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(state.failed);
    EXPECT_EQ(state.password, "secrex"); // both texts stay after a failure

    click(state.passwordField, draw);
    ImGui::GetIO().KeysDown[kBackspace] = true;
    frame(draw);
    ImGui::GetIO().KeysDown[kBackspace] = false;
    type("t", draw);
    EXPECT_EQ(state.password, "secret");
    click(state.signInButton, draw); // both filled: the button submits
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_FALSE(state.failed);
    EXPECT_TRUE(session.isSignedIn());
    EXPECT_EQ(state.password, ""); // wiped after success
    EXPECT_EQ(state.email, "ada@example.org");
    frame(draw);
    EXPECT_FALSE(DrawnInColour(kFailedBorder));
}

TEST_F(HeadlessForm, UpdateRequiredRetriesUntilTheServerAnswersThenOpensTheDownloadPage) {
    int answered = 0;
    FakeServer server([&](const std::string&) {
        // The first request finds no version service; later ones get a newer minimum.
        if (answered++ == 0) return FakeServer::Reply(502, "bad gateway");
        return FakeServer::Reply(200, Testing::VersionReply({1, 7, 0, 0}, {1, 7, 0, 0}));
    });
    TestServices test;
    test.address = server.address();
    VersionChecker checker(test.services);
    EXPECT_FALSE(checker.Recheck(false));
    UpdateRequiredFormState state;
    auto draw = [&] { RenderUpdateRequiredForm(checker, state, test.services); };
    warmUp(draw);
    EXPECT_EQ(test.layoutMode, -1);

    click(state.button, draw); // "Retry"
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_FALSE(checker.IsValid());
    EXPECT_EQ(checker.latest(), (SoftwareVersion{1, 7, 0, 0}));
    EXPECT_TRUE(test.opened.empty());

    warmUp(draw);              // the form now shows the versions
    click(state.button, draw); // "Open Download Page"
    ASSERT_EQ(test.opened.size(), 1u);
    EXPECT_EQ(test.opened[0], server.address() + "/tessary-server/api/v1/download");
    EXPECT_EQ(test.quitRequests, 1);
}

TEST_F(HeadlessForm, ALatestVersionOfOneReadsAsAServerThatCannotBeReached) {
    FakeServer server(VersionServer({1, 0, 0, 0}, {1, 7, 0, 0}));
    TestServices test;
    test.address = server.address();
    VersionChecker checker(test.services);
    EXPECT_FALSE(checker.IsValid());
    UpdateRequiredFormState state;
    auto draw = [&] { RenderUpdateRequiredForm(checker, state, test.services); };
    warmUp(draw);
    click(state.button, draw); // "Retry", not "Open Download Page"
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(test.opened.empty());
    EXPECT_EQ(test.quitRequests, 0);
}

TEST_F(HeadlessForm, TheUpdateBoxIsMadeOnceAsksOnceAndOffersANewerVersion) {
    FakeServer server(VersionServer({1, 7, 0, 0}, {1, 6, 4, 4}));
    TestServices test;
    test.address = server.address();
    VersionChecker checker(test.services);
    PopupSoftwareUpdate* popup = OpenSoftwareUpdatePopup(checker, test.services);
    EXPECT_EQ(OpenSoftwareUpdatePopup(checker, test.services), popup); // no second box
    EXPECT_EQ(ConfirmBoxes::Count(), 1u);
    EXPECT_EQ(server.requests().size(), 1u); // asked when the box was made
    EXPECT_FALSE(checker.isChecked());       // the cached answer is left alone
    EXPECT_FALSE(popup->isUpToDate());
    EXPECT_STREQ(popup->title(), "Check for update");

    warmUp(RenderConfirmBoxes);
    click(popup->downloadButton(), RenderConfirmBoxes);
    ASSERT_EQ(test.opened.size(), 1u);
    EXPECT_EQ(test.opened[0], server.address() + "/tessary-server/api/v1/download");
    EXPECT_EQ(test.quitRequests, 0); // the editor keeps running
    ConfirmBoxes::Clear();
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
