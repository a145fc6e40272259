#pragma once

#include <string>
#include <vector>

namespace Tarn::Server::Testing {

/// What a run of the accounts page's browser script came to.
struct BrowserRun {
    int status = -1;    ///< its exit status; -1 when it did not end within its time
    std::string output; ///< what it printed (a line of JSON on success)
    std::string errors; ///< its messages (Selenium's and the script's on failure)
};

/**
 * Runs tests/Server/AccountsPageBrowser.py (a scenario and its arguments) with Debian's Python,
 * driving Debian's headless Chromium through chromium-driver. Fails the test, naming
 * scripts/setup, when Chromium, its driver or Selenium is missing (call it inside
 * ASSERT_NO_FATAL_FAILURE).
 */
void RunAccountsPageBrowser(const std::vector<std::string>& args, BrowserRun& run);

} // namespace Tarn::Server::Testing
