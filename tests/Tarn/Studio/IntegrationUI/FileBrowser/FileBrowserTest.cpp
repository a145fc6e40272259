/*
 * Drives the file browser's request cycle with a scripted backend in place of real dialogs. A
 * request stores its mode, texts and callback, Run passes it to the backend, and the answer goes
 * to the callback. The tests check when a request counts as pending, which folder a dialog starts
 * in, what shape the results take and how a callback can chain another request. FileBrowser::Get()
 * is one shared instance, so the fixture resets it after each test. The filter parser is tested on
 * its own at the end.
 */
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace NFD {
namespace {

/// Answers native requests from a script and records them.
class FileBrowserRequests : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads answer when a dialog is shown, so a test can change it between runs. It
        // captures this, so the backend must be taken out again before the fixture is destroyed.
        FileBrowser::SetBackend([this](const FileBrowser::NativeRequest& request) {
            shown.push_back(request);
            return answer;
        });
    }
    void TearDown() override {
        FileBrowser::SetBackend(nullptr);
        // A mode, callback or remembered folder left in the shared browser would carry over into
        // the next test; the start folder test relies on nothing being remembered.
        browser.mode = FileBrowser::None;
        browser.callback = nullptr;
        browser.lastFolder.clear();
    }
    struct Call {
        FileBrowser::Result result;
        std::vector<std::optional<std::string>> paths; // nullopt: a null entry
    };
    // Returns a callback that copies the paths into strings, so that they can be checked after Run
    // has returned. Null entries become nullopt, since a std::string cannot be built from a null
    // pointer and an empty string would hide the difference.
    FileBrowser::Callback recorder() {
        return [this](FileBrowser::Result result, const std::vector<const char*>& paths) {
            Call call{result, {}};
            for (const char* path : paths)
                call.paths.push_back(path ? std::optional<std::string>(path) : std::nullopt);
            calls.push_back(call);
        };
    }
    FileBrowser& browser = FileBrowser::Get();
    FileBrowser::NativeAnswer answer;
    std::vector<FileBrowser::NativeRequest> shown;
    std::vector<Call> calls;
};

TEST_F(FileBrowserRequests, WithoutCallbackNothingRunsAndTheRequestStaysPending) {
    // The request is stored, as its mode shows below, but with no callback it is neither pending
    // nor run. Setting the callback later is enough to make the same request run, once.
    browser.request(FileBrowser::OpenFile, nullptr, "Open Project", "tsproj");
    EXPECT_FALSE(browser.pending()); // never dims the frame
    EXPECT_FALSE(browser.Run());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(browser.mode, FileBrowser::OpenFile);
    browser.callback = recorder();
    EXPECT_TRUE(browser.pending());
    EXPECT_TRUE(browser.Run());
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(browser.mode, FileBrowser::None);
    EXPECT_FALSE(browser.Run());
}

TEST_F(FileBrowserRequests, TheLastRequestOfAFrameIsShownWithItsFields) {
    // Placing a request clears defaultPath, so a folder meant for a dialog must be set after
    // request(), not before as here.
    browser.defaultPath = "/tmp";
    browser.request(FileBrowser::SaveFile, recorder(), "Save Project As..", "tsproj");
    browser.request(FileBrowser::PickFolder, recorder(), "Import Asset Folder", "png");
    EXPECT_EQ(browser.defaultPath, "");
    EXPECT_EQ(browser.flag, 1);
    answer = {FileBrowser::Okay, {"/data/assets"}, ""};
    ASSERT_TRUE(browser.Run());
    // Two requests were placed, but the second replaced the first: one dialog and one callback.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].mode, FileBrowser::PickFolder);
    EXPECT_EQ(shown[0].title, "Import Asset Folder");
    EXPECT_EQ(shown[0].filter, ""); // folders take no filter
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].result, FileBrowser::Okay);
    EXPECT_EQ(calls[0].paths, (std::vector<std::optional<std::string>>{"/data/assets"}));
}

// A dialog without a folder of its own starts in the user's home, later where the last confirmed
// one ended (a folder that is gone no longer counts), never in the program's working folder.
TEST_F(FileBrowserRequests, DialogsStartAtHomeThenWhereTheLastOneEnded) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path root =
            fs::temp_directory_path() / ("tessary-start-folder-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* name : {"home", "projects", "assets"}) fs::create_directories(root / name);
    const char* previousHome = std::getenv("HOME");
    // Copied because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string savedHome = previousHome != nullptr ? previousHome : "";
    ::setenv("HOME", (root / "home").c_str(), 1);
    const std::string home = (root / "home").string();
    const std::string projects = (root / "projects").string();
    const std::string assets = (root / "assets").string();
    // What one step leaves behind shows in the startsIn of the step after it.
    struct Step {
        int mode;
        FileBrowser::NativeAnswer answer;
        std::string startsIn;
    };
    // The first cancel remembers nothing, so the second dialog still starts at home. Confirming
    // projects/plan.tsproj remembers the file's folder, projects, and the cancel after it keeps
    // that. Picking the folder assets remembers assets itself, not its parent, and the error in
    // the fifth step does not change it.
    const Step steps[] = {
            {FileBrowser::SaveFile, {FileBrowser::Cancel, {}, ""}, home},
            {FileBrowser::SaveFile, {FileBrowser::Okay, {projects + "/plan.tsproj"}, ""}, home},
            {FileBrowser::OpenFile, {FileBrowser::Cancel, {}, ""}, projects},
            {FileBrowser::PickFolder, {FileBrowser::Okay, {assets}, ""}, projects},
            {FileBrowser::OpenFiles, {FileBrowser::Error, {}, "no display"}, assets},
            {FileBrowser::SaveFile, {FileBrowser::Cancel, {}, ""}, assets},
    };
    for (const Step& step : steps) {
        browser.request(step.mode, recorder(), "title", "tsproj");
        answer = step.answer;
        ASSERT_TRUE(browser.Run());
        EXPECT_EQ(shown.back().defaultPath, step.startsIn) << "dialog " << shown.size();
    }
    // A folder given with the request wins; a remembered folder that is gone falls back to home.
    browser.request(FileBrowser::OpenFile, recorder(), "title", "tsproj");
    // Set after the request, because request() clears it.
    browser.defaultPath = projects;
    ASSERT_TRUE(browser.Run());
    EXPECT_EQ(shown.back().defaultPath, projects);
    // The answer is still the last step's Cancel, so assets is still the remembered folder when it
    // is deleted here.
    fs::remove_all(root / "assets");
    browser.request(FileBrowser::OpenFile, recorder(), "title", "tsproj");
    ASSERT_TRUE(browser.Run());
    EXPECT_EQ(shown.back().defaultPath, home);

    // HOME belongs to the whole process, so it is put back, or unset if it was not set before.
    if (previousHome != nullptr) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
    fs::remove_all(root);
}

TEST_F(FileBrowserRequests, ResultsReachTheCallbackInThePartsShape) {
    struct Case {
        int mode;
        FileBrowser::NativeAnswer native;
        FileBrowser::Result result;
        std::vector<std::optional<std::string>> paths;
    };
    // The single-file modes give exactly one entry, which is null on cancel or error. OpenFiles
    // passes the chosen files on in the backend's order, and gives an empty list on cancel.
    const Case cases[] = {
            {FileBrowser::SaveFile,
             {FileBrowser::Cancel, {}, ""},
             FileBrowser::Cancel,
             {std::nullopt}},
            {FileBrowser::OpenFile,
             {FileBrowser::Error, {}, "failed"},
             FileBrowser::Error,
             {std::nullopt}},
            {FileBrowser::OpenFile,
             {FileBrowser::Okay, {"/a.tsproj"}, ""},
             FileBrowser::Okay,
             {"/a.tsproj"}},
            {FileBrowser::OpenFiles,
             {FileBrowser::Okay, {"/b.png", "/a.png", "/c.glb"}, ""},
             FileBrowser::Okay,
             {"/b.png", "/a.png", "/c.glb"}},
            {FileBrowser::OpenFiles, {FileBrowser::Cancel, {}, ""}, FileBrowser::Cancel, {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        answer = c.native;
        browser.request(c.mode, recorder(), "t", nullptr);
        ASSERT_TRUE(browser.Run());
        ASSERT_EQ(calls.size(), 1u) << c.mode;
        EXPECT_EQ(calls[0].result, c.result) << c.mode;
        EXPECT_EQ(calls[0].paths, c.paths) << c.mode;
        EXPECT_EQ(browser.mode, FileBrowser::None);
    }
    // An unknown mode is dropped without calling back.
    calls.clear();
    // Run still returns true here, because it used up the request even though it called nobody.
    browser.request(9, recorder(), "t", nullptr);
    EXPECT_TRUE(browser.Run());
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(browser.mode, FileBrowser::None);
}

TEST_F(FileBrowserRequests, ACallbackMayPlaceTheNextRequest) {
    answer = {FileBrowser::Okay, {"/p.tsproj"}, ""};
    std::string picked; // what the chained callback copied
    browser.request(
            FileBrowser::OpenFile,
            [&](FileBrowser::Result, const std::vector<const char*>& paths) {
                std::string path = paths.front(); // copied while valid
                // Placed while Run is still inside the callback. Run must not reset the mode or
                // callback after calling back, or this request would be lost.
                browser.request(
                        FileBrowser::SaveFile,
                        [&picked, path](FileBrowser::Result, const std::vector<const char*>&) {
                            picked = path;
                        },
                        "Next", "json");
            },
            "Import Project", "tsproj");
    ASSERT_TRUE(browser.Run());
    EXPECT_TRUE(browser.pending()); // waits for the next frame
    EXPECT_EQ(browser.mode, FileBrowser::SaveFile);
    // The second dialog gets the same scripted answer, but picked takes the path captured from the
    // first one.
    ASSERT_TRUE(browser.Run());
    EXPECT_EQ(picked, "/p.tsproj");
    EXPECT_EQ(shown.size(), 2u);
}

TEST(FileBrowserFilter, GroupsAndExtensions) {
    using Types = std::vector<std::vector<std::string>>;
    // A semicolon separates groups and a comma separates the extensions within one.
    EXPECT_EQ(ParseFilter("png,jpg;pdf"), (Types{{"png", "jpg"}, {"pdf"}}));
    EXPECT_EQ(ParseFilter(""), Types{});
    // Empty parts are dropped: the text splits into "glb", "" and ",json,", of which the second
    // leaves no group and the third leaves just json.
    EXPECT_EQ(ParseFilter("glb;;,json,"), (Types{{"glb"}, {"json"}}));
}

} // namespace
} // namespace NFD
