#pragma once

#include <string>

namespace Tarn::Studio::IntegrationUI {

class AccountSession;
class VersionChecker;
struct CloudServices;

/// A screen rectangle of a form's item as last drawn (for tests and tools driving the form).
struct FormRect {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
};

/// What the sign-in form keeps between frames.
struct SignInFormState {
    std::string email;
    std::string password;
    bool failed = false; ///< the last sign-in failed; both fields show a red border
    FormRect emailField;
    FormRect passwordField;
    FormRect signInButton;
};

/// What the update-required form keeps between frames.
struct UpdateRequiredFormState {
    FormRect button; ///< "Retry" or "Open Download Page"
};

/**
 * The full-window sign-in form, drawn with Dear ImGui inside the current frame. Enter after
 * editing either field submits; the "Sign in" button submits only with both fields filled.
 * A failed sign-in keeps both texts and marks the fields; a successful one wipes the password.
 */
SignInFormState& RenderSignInForm(AccountSession& session, SignInFormState& state,
                                  const CloudServices& services);
/// The form over the process-wide session and services, with its state kept for the run.
SignInFormState& RenderSignInForm();

/**
 * The full-window update-required form: "Cannot connect to server." with "Retry" while the
 * server has never answered (latest version 1.0.0-0 or older), else the versions and "Open
 * Download Page", which opens the download page in the web browser and ends the editor.
 */
UpdateRequiredFormState& RenderUpdateRequiredForm(VersionChecker& checker,
                                                  UpdateRequiredFormState& state,
                                                  const CloudServices& services);
UpdateRequiredFormState& RenderUpdateRequiredForm();

} // namespace Tarn::Studio::IntegrationUI
