// The sign-in form typed through the editor's own text input (TextInputController), as the main
// window hands it each committed text between frames.
#include "Studio/IntegrationUI/Cloud/CloudTestSupport.h"
#include "Studio/IntegrationUI/Cloud/HeadlessForm.h"

#include "Tarn/Studio/IntegrationUI/Cloud/AccountSession.h"
#include "Tarn/Studio/IntegrationUI/Cloud/LandingForms.h"
#include "Tarn/Studio/Window/TextInputController.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarn::Studio::IntegrationUI {
namespace {

using Testing::HeadlessForm;
using Testing::TestServices;

TEST_F(HeadlessForm, TypedAccountOfAnyLengthFillsBothFields) {
    // Typed as the editor types: each committed text goes to the active field between frames.
    TestServices test;
    AccountSession session(test.services);
    SignInFormState state;
    auto draw = [&] { RenderSignInForm(session, state, test.services); };
    TextInputController& text = TextInputController::Get();
    text.textInputSwitch = [](bool) {};
    text.reset();
    auto typeCommitted = [&](const std::string& typed) {
        for (char c : typed) {
            const char one[2] = {c, 0};
            text.beginFrame();
            text.textEvent(one, true);
            text.endFrame();
            frame(draw);
        }
    };
    warmUp(draw);
    const std::string email = "author.with.a.long.name@localhost";
    const std::string password = "Xq7vR2mKp9LwZ4tBn8YcJ3sD"; // 24 characters, as scripts/run makes
    click(state.emailField, draw);
    typeCommitted(email);
    click(state.passwordField, draw);
    typeCommitted(password);
    frame(draw);
    EXPECT_EQ(state.email, email);
    EXPECT_EQ(state.password, password);
    text.reset();
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
