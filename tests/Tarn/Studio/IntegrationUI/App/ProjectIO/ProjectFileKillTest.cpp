// A save killed at any moment leaves the project file whole: the old project or the new one.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Studio/IntegrationUI/App/ProjectFileTestFolder.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/POIItem.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"
#include "Tarn/Core/Crc32.h"
#include "Tarn/Core/FileHelpers.h"
#include "Tarn/Studio/Widgets/ImGuiEx.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;

/// The names of the hidden files of a folder, sorted.
std::vector<std::string> HiddenFilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.') names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// Grows the project to over a megabyte of text (layers and points of interest) and renames
/// every layer and item with the prefix.
void Grow(Project* project, const std::string& prefix) {
    Stage* stage = project->stages[0];
    Layer* pois = stage->layers[7];
    while (pois->items.size() < 2000) {
        auto* poi = Project::CreateItem<POIItem>(project);
        poi->SetParent(pois);
        pois->items.push_back(poi);
    }
    while (stage->layers.size() < 1500) {
        auto* layer = Project::CreateItem<Layer>(project);
        layer->stage = stage;
        stage->layers.push_back(layer);
    }
    int n = 0;
    for (Layer* layer : stage->layers) {
        layer->SetName(prefix + std::to_string(n++));
    }
    for (Item* item : pois->items) {
        item->SetName(prefix + std::to_string(n++));
    }
}

TEST(ProjectFileKillTest, KilledSavesLeaveTheOldOrTheNewFile) {
    Testing::RegisterTestSerializers();
    Testing::TestFolder folder;
    Project* project = CreateDefaultProject();
    ASSERT_NE(project, nullptr);
    const fs::path file = folder / "large.tsproj";

    Grow(project, "old layer ");
    ASSERT_TRUE(Saver(project).SaveAs(file));
    const std::string oldText = Testing::ReadBytes(file);
    Grow(project, "the new name of layer ");
    std::string newText;
    ASSERT_TRUE(Saver::WriteText(*project, newText));
    ASSERT_GT(newText.size(), 1000000u);

    // How long one save takes, to spread the kills over it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Saver(project).Save());
    const auto saveTime = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(Testing::ReadBytes(file), newText);
    Testing::WriteBytes(file, oldText);

    std::mt19937 random(1234);
    // Three kills in four fall inside the first save of the child; every fourth waits long enough
    // for a save to end, so that kills also come during later saves that replace a whole file.
    // Each group's kills are spread evenly over its span (one at a random moment of each of its
    // slots), so that every part of a save, from the temporary file's creation to the rename and
    // beyond, sees kills however few there are.
    const long save =
            std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count() + 1000;
    constexpr int kKills = 48;
    constexpr int kLaterSaveKills = kKills / 4;
    constexpr int kFirstSaveKills = kKills - kLaterSaveKills;
    int sawOld = 0;
    int sawNew = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                Saver(project).Save();
            }
        }
        const bool laterSave = kill % 4 == 3;
        const long span = laterSave ? save * 4 : save * 3 / 2;
        const int slots = laterSave ? kLaterSaveKills : kFirstSaveKills;
        const int slot = laterSave ? kill / 4 : kill - kill / 4;
        const double moment =
                (slot + std::uniform_real_distribution<double>(0.0, 1.0)(random)) / slots;
        ::usleep(static_cast<useconds_t>(moment * static_cast<double>(span)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string text = Testing::ReadBytes(file);
        const bool isOld = text == oldText;
        const bool isNew = text == newText;
        ASSERT_TRUE(isOld || isNew) << "kill " << kill << ": " << text.size() << " bytes";
        sawOld += isOld;
        sawNew += isNew;
        if (isNew && kill % 2 == 0) {
            Testing::WriteBytes(file, oldText);
        }
    }
    // Both outcomes happened, so kills fell before and after the replacement.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    // The temporary files of the killed saves are gone after the next save.
    ASSERT_TRUE(Saver(project).Save());
    EXPECT_EQ(HiddenFilesIn(folder.Path()), std::vector<std::string>{});
}

TEST(ProjectFileKillTest, ASaveLeavesTheTemporaryFileOfARunningSave) {
    Testing::TestFolder folder;
    const fs::path file = folder / "plan.tsproj";
    const fs::path stale = folder / ".plan.tsproj.0badf00d.tmp";
    const fs::path running = folder / ".plan.tsproj.00c0ffee.tmp";
    const fs::path other = folder / ".other.tsproj.0badf00d.tmp";
    for (const fs::path& path : {stale, running, other}) Testing::WriteBytes(path, "partial");
    const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_TRUE(WriteFileAtomically(file, "{}", 0644));
    EXPECT_EQ(HiddenFilesIn(folder.Path()),
              (std::vector<std::string>{other.filename().string(), running.filename().string()}));
    ::close(held);
    EXPECT_EQ(Testing::ReadBytes(file), "{}");
}

// A file made while it is written replaces the old one only when it was made whole: a producer
// that gives up leaves the old file and no temporary file, with its own reason.
TEST(ProjectFileKillTest, AFileMadeWhileItIsWrittenReplacesTheOldOneOnlyWhole) {
    Testing::TestFolder folder;
    const fs::path file = folder / "plan.tsproj";
    ASSERT_TRUE(WriteFileAtomically(file, "old", 0644));
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(
            file,
            [](const FileByteSink& write, std::string& reason) {
                EXPECT_TRUE(write("half of "));
                reason = "a writer failed";
                return false;
            },
            0644, &error));
    EXPECT_EQ(error, "a writer failed");
    EXPECT_EQ(Testing::ReadBytes(file), "old");
    EXPECT_EQ(HiddenFilesIn(folder.Path()), std::vector<std::string>{});

    ASSERT_TRUE(WriteFileAtomically(
            file,
            [](const FileByteSink& write, std::string&) {
                return write("made ") && write("") && write("in pieces");
            },
            0644, &error));
    EXPECT_EQ(Testing::ReadBytes(file), "made in pieces");
    EXPECT_EQ(HiddenFilesIn(folder.Path()), std::vector<std::string>{});
}

// The save writes its text piece by piece: a disk that refuses a piece half-way (here the file
// size limit) fails the save as a whole. Nothing reports it saved, the old file and the project's
// checksum stay, and the next save that can write gives the file whose checksum it reports.
TEST(ProjectFileKillTest, ASaveThatCannotWriteItsWholeTextKeepsTheOldFile) {
    Testing::RegisterTestSerializers();
    Testing::TestFolder folder;
    Project* project = CreateDefaultProject();
    ASSERT_NE(project, nullptr);
    const fs::path file = folder / "large.tsproj";
    Grow(project, "old layer ");
    ASSERT_TRUE(Saver(project).SaveAs(file));
    const std::string oldText = Testing::ReadBytes(file);
    ASSERT_GT(oldText.size(), std::size_t(3) << 20); // several pieces
    const std::uint32_t checksum = project->checksum;
    Grow(project, "the new name of layer ");
    const std::size_t toasts = ImGuiEx::ToastList().size();
    Testing::TakeLogLines();

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = std::min<rlim_t>(before.rlim_max, rlim_t(2) << 20);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool saved = Saver(project).Save();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(Testing::ReadBytes(file), oldText);
    EXPECT_EQ(HiddenFilesIn(folder.Path()), std::vector<std::string>{});
    EXPECT_EQ(project->checksum, checksum);
    EXPECT_EQ(ImGuiEx::ToastList().size(), toasts);
    EXPECT_TRUE(Testing::AnyLineContains(
            Testing::TakeLogLines(),
            "Saver::Save() -> file cannot be written : " + file.string() + " (write : "));

    ASSERT_TRUE(Saver(project).Save());
    const std::string newText = Testing::ReadBytes(file);
    EXPECT_NE(newText, oldText);
    EXPECT_EQ(project->checksum, computeCrc32(0, newText.data(), newText.size()));
    std::string written;
    ASSERT_TRUE(Saver::WriteText(*project, written));
    EXPECT_EQ(written, newText);
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
