// The real main window under an X server: keys and clicks sent by xdotool reach the shortcut
// manager, the main menu bar and a text field, and IME composition events show in the field.
// The driver program reports what it shows in a status file.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ShellWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        mFolder = fs::temp_directory_path() / ("tarn_shell_window_" + std::to_string(::getpid()));
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        mStatus = (mFolder / "status").string();
        const std::string folder = mFolder.string();
        char* argv[] = {const_cast<char*>(TARN_SHELL_DRIVER), mStatus.data(),
                        const_cast<char*>(folder.c_str()), nullptr};
        ASSERT_EQ(posix_spawn(&mDriver, TARN_SHELL_DRIVER, nullptr, nullptr, argv, environ), 0);
        ASSERT_TRUE(WaitFor([this] { return !Status("projects").empty(); }, 60s))
                << "the driver did not start";
        mWindow = Run("xdotool search --sync --class tarn_shell_driver | head -1");
        ASSERT_FALSE(mWindow.empty());
        // No window manager gives the new window the keyboard.
        Xdo("windowfocus --sync " + mWindow);
    }

    void TearDown() override {
        if (mDriver > 0) {
            ::kill(mDriver, SIGTERM);
            int status = 0;
            ::waitpid(mDriver, &status, 0);
        }
        std::error_code ec;
        fs::remove_all(mFolder, ec);
    }

    static std::string Run(const std::string& command) {
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
            ::pclose(pipe);
        }
        while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
            output.pop_back();
        return output;
    }

    void Xdo(const std::string& arguments) { Run("xdotool " + arguments + " >/dev/null 2>&1"); }
    void MoveTo(int x, int y) {
        Xdo("mousemove --window " + mWindow + " " + std::to_string(x) + " " + std::to_string(y));
    }
    /// A press long enough for a frame to see the button down.
    void Click() {
        Xdo("mousedown 1");
        std::this_thread::sleep_for(100ms);
        Xdo("mouseup 1");
    }
    void Key(const std::string& key) {
        Xdo("keydown " + key);
        std::this_thread::sleep_for(100ms);
        Xdo("keyup " + key);
    }

    std::string Status(const std::string& name) {
        std::ifstream in(mStatus);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
        }
        return {};
    }

    static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(20ms);
        }
        return done();
    }

    /// Moves the pointer along a line until the driver reports the item under it.
    bool FindItem(const std::string& item, int x0, int y0, int dx, int dy, int steps, int& x,
                  int& y) {
        for (int i = 0; i < steps; ++i) {
            x = x0 + i * dx;
            y = y0 + i * dy;
            MoveTo(x, y);
            if (WaitFor([&] { return Status("hover") == item; }, 150ms)) return true;
        }
        return false;
    }

    int Projects() { return std::atoi(Status("projects").c_str()); }

    fs::path mFolder;
    std::string mStatus;
    std::string mWindow;
    pid_t mDriver = -1;
};

TEST_F(ShellWindow, FileMenuNewAndTheShortcutMakeANewProject) {
    const int before = Projects();
    int x = 0, y = 0;
    ASSERT_TRUE(FindItem("file", 4, 8, 6, 0, 80, x, y))
            << "the File menu was not found in the menu bar";
    Click();
    int nx = 0, ny = 0;
    ASSERT_TRUE(FindItem("new", x, y + 12, 0, 4, 40, nx, ny)) << "File > New did not show";
    Click();
    ASSERT_TRUE(WaitFor([&] { return Projects() == before + 1; }, 6s));
    EXPECT_EQ(Status("stages"), "1");

    // Ctrl+N through the shortcut manager, with the pointer away from the menus.
    MoveTo(700, 600);
    Click();
    Key("ctrl+n");
    EXPECT_TRUE(WaitFor([&] { return Projects() == before + 2; }, 6s));

    // Ctrl+Q with nothing unsaved ends the main loop; the program returns 0.
    Key("ctrl+q");
    int status = -1;
    const bool ended =
            WaitFor([&] { return ::waitpid(mDriver, &status, WNOHANG) == mDriver; }, 10s);
    ASSERT_TRUE(ended);
    mDriver = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ShellWindow, TypedTextAndCompositionReachTheTextField) {
    std::istringstream field(Status("field"));
    int fx = 0, fy = 0, fw = 0, fh = 0;
    field >> fx >> fy >> fw >> fh;
    ASSERT_GT(fw, 0);
    MoveTo(fx + fw / 2, fy + fh / 2);
    ASSERT_TRUE(WaitFor([&] { return Status("hover") == "field"; }, 6s));
    Click();
    ASSERT_TRUE(WaitFor([&] { return Status("history").find("[0,0]") != std::string::npos; }, 6s));

    // Keys typed into the field reach it as text and fire no shortcut (N is Graph Drawing Mode,
    // Ctrl-less keys would also reach the shortcut table).
    const int projects = Projects();
    Xdo("type --delay 120 an");
    ASSERT_TRUE(WaitFor([&] { return Status("text") == "an"; }, 6s)) << Status("history");
    EXPECT_EQ(Projects(), projects);

    // F9 makes the driver play a Korean composition through SDL's text events: each step shows
    // as the field's selection and the committed syllable replaces it.
    Key("F9");
    ASSERT_TRUE(WaitFor([&] { return Status("text") == "an\xED\x95\x9C"; }, 6s))
            << Status("history");
    const std::string history = Status("history");
    EXPECT_NE(history.find("an\xE3\x85\x8E[2,3]"), std::string::npos) << history;
    EXPECT_NE(history.find("an\xED\x95\x98[2,3]"), std::string::npos) << history;
    EXPECT_NE(history.find("an\xED\x95\x9C[3,3]"), std::string::npos) << history;
}

} // namespace
