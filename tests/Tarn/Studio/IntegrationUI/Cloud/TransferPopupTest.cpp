// The transfer dialogs drawn headless over a fake server: the download dialog lists projects,
// downloads the preselected snapshot into the picked folder and hands the project file to its
// callback; a refused list fails it at once.
#include "CloudTestSupport.h"
#include "Http/FakeServer.h"
#include "Studio/Widgets/HeadlessImGui.h"

#include "Tarn/Core/Crc32.h"
#include "Tarn/Studio/IntegrationUI/Cloud/CloudProject.h"
#include "Tarn/Studio/IntegrationUI/Cloud/PopupDownloadProject.h"
#include "Tarn/Studio/IntegrationUI/Cloud/TransferPopupSupport.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using Http::Testing::FakeServer;

// Draws the dialog's body in a window for one frame.
void Frame(PopupDownloadProject& dialog) {
    ImGui::NewFrame();
    ImGui::Begin("dialog");
    dialog.onRender();
    ImGui::End();
    ImGui::EndFrame();
    // The pause gives the transfer and the fake server time to move between frames. With it, a
    // loop of 400 frames waits at least two seconds before giving up.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(TransferPopup, DownloadsThePreselectedSnapshotIntoThePickedFolder) {
    Studio::Testing::HeadlessImGui imgui(ImVec2(800, 600));
    const std::string bytes = "{\"type\": \"Project\"}";
    // The snapshot reply lists this checksum and the size, 19 bytes, so the file served later
    // agrees with its own listing.
    const std::uint32_t checksum = computeCrc32(0, bytes.data(), bytes.size());
    // Requests are told apart by a piece of their path: the list names project p1 with snapshot
    // s1, s1 names one file, and whatever else is asked for gets that file's bytes.
    FakeServer fake([&](const std::string& request) {
        if (request.find("/api/v1/app/project/list") != std::string::npos) {
            return FakeServer::Reply(
                    200, R"([{"id":"p1","name":"Mall","snapshot_entities":[{"id":"s1"}]}])");
        }
        if (request.find("/api/v1/app/snapshot/s1") != std::string::npos) {
            return FakeServer::Reply(
                    200, R"({"asset_snapshot_entities":[{"asset":"a1","path":"Mall.tsproj",
                "asset_entity":{"checksum":)" +
                                 std::to_string(checksum) + R"(,"size":)" +
                                 std::to_string(bytes.size()) + "}}]}");
        }
        return FakeServer::Reply(200, bytes);
    });
    Testing::TestServices test;
    test.address = fake.address();
    Testing::ScratchFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // Stands in for the native chooser, checks that a folder is asked for and answers with the
    // scratch folder.
    NFD::FileBrowser::SetBackend([&](const NFD::FileBrowser::NativeRequest& request) {
        EXPECT_EQ(request.mode, NFD::FileBrowser::PickFolder);
        NFD::FileBrowser::NativeAnswer answer;
        answer.result = NFD::FileBrowser::Okay;
        answer.paths = {folder.Path().string()};
        return answer;
    });

    std::string opened;
    int closedWith = -1;
    PopupDownloadProject dialog(test.services,
                                [&](PopupDownloadProject*, int result, const std::string& path) {
                                    closedWith = result;
                                    opened = path;
                                });
    EXPECT_STREQ(dialog.title(), "Download Project");
    // The wait relies on the order of the states: one that sorts after TRANSFER_READY would end
    // the loop too, so the assertion checks which was reached.
    for (int i = 0; i < 400 && dialog.transferState() < TRANSFER_READY; ++i) Frame(dialog);
    ASSERT_EQ(dialog.transferState(), TRANSFER_READY);
    dialog.submit(); // not over the current project: a folder is asked for
    // Submitting only queues the question; the transfer starts once Run() delivers the folder.
    EXPECT_EQ(dialog.transferState(), TRANSFER_READY);
    NFD::FileBrowser::Get().Run(); // the chooser answers after the frame
    EXPECT_EQ(dialog.transferState(), TRANSFER_RUNNING);
    // A result of 0 means the dialog has not ended yet.
    for (int i = 0; i < 400 && dialog.result() == 0; ++i) Frame(dialog);
    EXPECT_EQ(dialog.result(), ConfirmBoxDelegatorBase::Confirmed);
    // No popup host runs here, so the test closes the dialog itself; this call makes the callback
    // fill closedWith and opened.
    dialog.onClose(dialog.result());
    EXPECT_EQ(closedWith, ConfirmBoxDelegatorBase::Confirmed);
    // The expected folder is made canonical because a temporary folder may be reached through a
    // symbolic link, and the two spellings would then differ.
    EXPECT_EQ(fs::path(opened), fs::weakly_canonical(folder.Path()) / "Mall.tsproj");
    std::ifstream in(opened);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    // The backend holds a reference to this test's folder and the browser is shared through Get(),
    // so both are reset before the folder goes out of scope.
    NFD::FileBrowser::SetBackend(nullptr);
    NFD::FileBrowser::Get() = NFD::FileBrowser();
}

TEST(TransferPopup, ARefusedListFailsTheDialog) {
    Studio::Testing::HeadlessImGui imgui(ImVec2(800, 600));
    FakeServer fake([](const std::string&) { return FakeServer::Reply(401, "no"); });
    Testing::TestServices test;
    test.address = fake.address();
    PopupDownloadProject dialog(test.services, {});
    // Nothing is submitted: the 401 alone has to move the result away from 0.
    for (int i = 0; i < 400 && dialog.result() == 0; ++i) Frame(dialog);
    EXPECT_EQ(dialog.result(), ConfirmBoxDelegatorBase::Failed);
    EXPECT_EQ(dialog.transferState(), TRANSFER_FAILED);
}

// While a transfer runs the dialog's action is disabled, but Cancel still answers a click, so that
// a transfer can be stopped.
TEST(TransferPopup, WhileATransferRunsCancelStillAnswersAndTheActionDoesNot) {
    Studio::Testing::HeadlessImGui imgui(ImVec2(800, 600));
    struct Case {
        bool running;
        bool clickCancel;
        // The value expected in the result argument; 0 means that the click left it untouched.
        int result;
        bool action;
    };
    const Case cases[] = {{true, true, ConfirmBoxDelegatorBase::Cancelled, false},
                          {true, false, 0, false},
                          {false, true, ConfirmBoxDelegatorBase::Cancelled, false},
                          {false, false, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.running ? "running, " : "ready, ") +
                     (c.clickCancel ? "Cancel" : "action"));
        int result = 0;
        // Gathered with |= over the frames, because a click is reported in a single frame and the
        // next one would overwrite it.
        bool pressed = false;
        ImVec2 actionMin, actionMax;
        const auto frame = [&](ImVec2 mouse, bool down) {
            ImGui::GetIO().MousePos = mouse;
            ImGui::GetIO().MouseDown[0] = down;
            ImGui::NewFrame();
            // A fixed place and size keep the buttons where they were measured until the click
            // lands.
            ImGui::SetNextWindowPos(ImVec2(20, 20));
            ImGui::SetNextWindowSize(ImVec2(600, 200));
            ImGui::Begin("dialog");
            pressed |= TransferButtons("", "Download", c.running, result);
            // ImGui reports the rectangle of the last item submitted, so this relies on
            // TransferButtons drawing the action last.
            actionMin = ImGui::GetItemRectMin();
            actionMax = ImGui::GetItemRectMax();
            ImGui::End();
            ImGui::EndFrame();
        };
        // Frames with the mouse outside the window let the layout settle and fill in the action's
        // rectangle, from which the click target is worked out.
        for (int i = 0; i < 3; ++i) frame(ImVec2(-1, -1), false);
        const float y = (actionMin.y + actionMax.y) * 0.5f;
        // Cancel is the 180-pixel button just left of the action.
        const ImVec2 target = c.clickCancel ? ImVec2(actionMin.x - 100.0f, y)
                                            : ImVec2((actionMin.x + actionMax.x) * 0.5f, y);
        // A click takes three frames: hover, press and release. An ImGui button by default answers
        // on the release, and only if the press began on it.
        frame(target, false);
        frame(target, true);
        frame(target, false);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(pressed, c.action);
    }
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
