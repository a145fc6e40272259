/*
 * Checks, with a real child process, that the desktop opener gets the target as a single,
 * unchanged argument. The opener may still be running when the call returns, so its answer comes
 * back through a file that the test waits for, up to 5 seconds.
 */
#include "Tarn/Core/OpenWithShell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;

TEST(OpenWithShell, StartsTheDesktopOpenerWithTheTargetAsOneArgument) {
    // A stand-in "xdg-open" first on PATH records the arguments it was given.
    fs::path folder = fs::temp_directory_path() / ("tessary-open-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::path record = folder / "arguments";
    {
        std::ofstream script(folder / "xdg-open");
        // Written under another name and then moved, so a record that exists is complete when the
        // loop below finds it.
        script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << record.string() << ".tmp\"\n"
               << "mv \"" << record.string() << ".tmp\" \"" << record.string() << "\"\n";
    }
    fs::permissions(folder / "xdg-open", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer from getenv.
    std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (folder.string() + ":" + saved).c_str(), 1);

    // A shell would act on the semicolon and on $(id), so the text arrives whole only if none
    // parses it.
    const std::string target = "http://127.0.0.1:1/tessary-server/api/v1/download?a=1;b=$(id)";
    EXPECT_TRUE(OpenWithShell(target));
    EXPECT_FALSE(OpenWithShell("--help")); // never an option to the opener
    setenv("PATH", saved.c_str(), 1);

    for (int i = 0; i < 500 && !fs::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::stringstream text;
    text << std::ifstream(record).rdbuf();
    EXPECT_EQ(text.str(), "1|" + target + "|");
    fs::remove_all(folder);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
