#pragma once

#include <string>

namespace Tarn::Studio::IntegrationUI {

/**
 * Opens a file or an address with the desktop's default program ("xdg-open", found on PATH),
 * started with an argument vector, never through a shell. Does not wait for the program; the
 * child is reaped on a thread of its own. Returns whether the program could be started.
 */
bool OpenWithShell(const std::string& target);

} // namespace Tarn::Studio::IntegrationUI
