/*
 * Tests how settings, window layout and the lock on the settings folder are kept on disk.
 * GlobalContext loads a Preference from a JSON file, writing the defaults when there is none, and
 * saves it either at once or, through SavePreferenceWhenDue(), at most once a second. LoadINI()
 * and SaveINI() do the like for the Dear ImGui layout, while SettingsLock works on its own and
 * lets one holder at a time claim a folder. GlobalContext is a single shared instance, so the
 * fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Studio/Widgets/HeadlessImGui.h"
#include "ProjectFileTestFolder.h"
#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Core/FileHelpers.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"
#include "Tarn/Studio/IntegrationUI/App/SettingsLock.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

namespace fs = std::filesystem;
using Testing::ReadBytes;
using Testing::WriteBytes;

class PreferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::RegisterTestSerializers();
        // Takes and drops the lines logged so far, so that a test which searches the log does not
        // find those of an earlier one.
        Testing::TakeLogLines();
        GlobalContext::Instance().ResetSettings();
    }
    // The instance outlives the fixture, so settings left in it would still be there for whatever
    // runs next.
    void TearDown() override { GlobalContext::Instance().ResetSettings(); }
    // The slash at the end is needed where a name is simply appended, as in Folder() + "missing/".
    std::string Folder() const { return folder.Path().string() + "/"; }
    Testing::TestFolder folder;
};

// Gives the permission bits of the entry itself: lstat() does not follow a link, so a link's
// target cannot stand in for the file. Since info starts zeroed, a missing file gives 0 and fails
// a comparison with 0600.
unsigned Mode(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST_F(PreferenceTest, FirstRunWritesTheDefaultsSorted) {
    GlobalContext& global = GlobalContext::Instance();
    // With no file in the folder the load still succeeds, and it leaves a new file that only its
    // owner can read and write.
    ASSERT_TRUE(global.LoadPreference("tessary-1.6.4.preference", Folder()));
    const fs::path file = folder / "tessary-1.6.4.preference";
    EXPECT_EQ(global.GetPreferenceFilePath(), file.string());
    EXPECT_EQ(Mode(file), 0600u);
    const std::string text = ReadBytes(file);
    const auto value = nlohmann::json::parse(text);
    const std::vector<std::string> keys = {"antialiasing.fxaa.enable",
                                           "antialiasing.msaa.samples",
                                           "c",
                                           "layer.visible.arrow",
                                           "layer.visible.labeling",
                                           "layer.visible.object",
                                           "layer.visible.reference",
                                           "layer.visible.route",
                                           "layer.visible.shape",
                                           "layer.visible.symbol",
                                           "locale.type",
                                           "plan.joint.link.show",
                                           "plan.label.font.size",
                                           "plan.label.mode",
                                           "plan.shape.fill.alpha",
                                           "plan.snap.enable",
                                           "plan.snap.grid.spacing",
                                           "plan.snap.targets",
                                           "plan.snap.tolerance",
                                           "plan.stage.off.alpha",
                                           "recent.projects",
                                           "screens",
                                           "tile.cache.limit.mb",
                                           "view.top.north.up"};
    // nlohmann::json keeps the members of a parsed object sorted, so this comparison shows only
    // which keys exist. Their order in the file has to be looked up in the raw text, as the next
    // loop does.
    std::vector<std::string> written;
    for (const auto& member : value.items()) {
        written.push_back(member.key());
    }
    EXPECT_EQ(written, keys);
    std::size_t last = 0;
    for (const std::string& key : keys) { // also in that order in the text itself
        // The quotes keep the short key "c" from being found inside longer names. Each hit must
        // lie behind the one before, and as the text opens with a brace even the first is past 0.
        const std::size_t at = text.find("\"" + key + "\"");
        EXPECT_GT(at, last);
        last = at;
    }
    // With position 0, rfind() can match only at the very start, which fixes the first key and the
    // indent of four spaces.
    EXPECT_EQ(text.rfind("{\n    \"antialiasing.fxaa.enable\": false", 0), 0u);
    // 0.2 held as a float and widened to double prints as 0.20000000298023224, so floats are
    // written with the digits of their double value.
    EXPECT_NE(text.find("0.20000000298023224"), std::string::npos);
    ASSERT_EQ(value["screens"].size(), 4u);
    EXPECT_EQ(value["screens"][1]["skybox.color"][0], 0.25);
    EXPECT_EQ(value["locale.type"], -1);
    EXPECT_EQ(value["plan.label.font.size"], 10.0);
    // Views cast shadows and render with post-processing unless told otherwise.
    EXPECT_EQ(value["screens"][0]["shadow.enable"], true);
    EXPECT_EQ(value["screens"][0]["postprocessing.enable"], true);
    EXPECT_EQ(value["tile.cache.limit.mb"], 512);
    // Snapping is on, within 8 pixels, to vertices, edges, midpoints, POIs and route nodes and
    // perpendicular feet (the grid only when asked for).
    EXPECT_EQ(value["plan.snap.enable"], true);
    EXPECT_EQ(value["plan.snap.tolerance"], 8.0);
    // 0x37 is 110111 in binary: five target bits are set and 0x08 is clear.
    EXPECT_EQ(value["plan.snap.targets"], 0x37);
    EXPECT_EQ(value["plan.snap.grid.spacing"], 1.0);
    // Loading the preferences does not create a layout file beside them.
    EXPECT_FALSE(fs::exists(folder / "tessary-1.6.4.ini"));
}

TEST_F(PreferenceTest, SettingsReadBackAsWritten) {
    GlobalContext& global = GlobalContext::Instance();
    ASSERT_TRUE(global.LoadPreference("p.preference", Folder()));
    Preference& preference = *global.GetPreference();
    preference.screens[2].skyboxColor = {0.5f, 0.25f, 0.125f, 1.0f};
    // Grid, shadows and post-processing are each switched off on one screen only. Below, another
    // screen is checked to have kept its default, so a value stored under the wrong screen would
    // show.
    preference.screens[3].gridVisible = false;
    preference.screens[1].shadows = false;
    preference.screens[2].postProcessing = false;
    preference.tileCacheLimitMiB = 64;
    preference.routeLayersVisible = false;
    preference.shapeFillAlpha = 0.3f;
    preference.labelMode = 2;
    preference.labelFontSize = 14.0f;
    preference.msaaSamples = 4;
    preference.locale = 4;
    preference.snapping = false;
    preference.snapTolerance = 12.0f;
    preference.snapTargets = 0x9;
    preference.snapGridSpacing = 0.5f;
    preference.storedSession = "cipher text";
    // The escapes are one Korean syllable in three UTF-8 bytes, which must come back byte for
    // byte.
    preference.AddRecentProject("/a/\xED\x95\x9C.tsproj");
    ASSERT_TRUE(global.SavePreference());

    ASSERT_TRUE(global.LoadPreference("p.preference", Folder()));
    const Preference& read = *global.GetPreference();
    // A load puts another object in place instead of refilling the old one, so a reference taken
    // before it no longer names the current settings. It also means that the values checked below
    // came from the file.
    EXPECT_NE(&read, &preference);
    EXPECT_EQ(read.screens.size(), 4u);
    EXPECT_EQ(read.screens[2].skyboxColor, filament::math::float4(0.5f, 0.25f, 0.125f, 1.0f));
    EXPECT_FALSE(read.screens[3].gridVisible);
    EXPECT_TRUE(read.screens[0].gridVisible);
    EXPECT_FALSE(read.screens[1].shadows);
    EXPECT_TRUE(read.screens[0].shadows);
    EXPECT_FALSE(read.screens[2].postProcessing);
    EXPECT_TRUE(read.screens[3].postProcessing);
    EXPECT_EQ(read.tileCacheLimitMiB, 64);
    EXPECT_FALSE(read.routeLayersVisible);
    EXPECT_FLOAT_EQ(read.shapeFillAlpha, 0.3f);
    EXPECT_EQ(read.labelMode, 2);
    EXPECT_FLOAT_EQ(read.labelFontSize, 14.0f);
    EXPECT_EQ(read.msaaSamples, 4);
    EXPECT_EQ(read.locale, 4);
    EXPECT_FALSE(read.snapping);
    EXPECT_FLOAT_EQ(read.snapTolerance, 12.0f);
    EXPECT_EQ(read.snapTargets, 0x9);
    EXPECT_FLOAT_EQ(read.snapGridSpacing, 0.5f);
    EXPECT_EQ(read.storedSession, "cipher text");
    EXPECT_EQ(read.recentProjects, std::vector<std::string>{"/a/\xED\x95\x9C.tsproj"});
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(),
                                         "GlobalContext::LoadPreference() -> successfully load"));
}

TEST_F(PreferenceTest, ReaderTypeRules) {
    Preference preference;
    // Numbers and booleans mix in one direction: 2.7 is cut to 2, true reads as 1 and false as 0,
    // also inside a colour. An unknown key is passed over without making the read fail.
    const auto value = nlohmann::json::parse(R"({
        "plan.label.mode": 2.7, "antialiasing.msaa.samples": true, "plan.shape.fill.alpha": false,
        "screens": [{"skybox.color": [1, 0, true, 0.5], "grid.line.color": [0, 0, 0, 0]}],
        "unknown.key": 1
    })");
    EXPECT_TRUE(preference.deserialize(value));
    EXPECT_EQ(preference.labelMode, 2);
    EXPECT_EQ(preference.msaaSamples, 1);
    EXPECT_EQ(preference.shapeFillAlpha, 0.0f);
    EXPECT_EQ(preference.screens[0].skyboxColor, filament::math::float4(1, 0, 1, 0.5f));
    // A grid colour of all zeros, alpha included, does not switch the grid off.
    EXPECT_TRUE(preference.screens[0].gridVisible);
    EXPECT_EQ(preference.screens.size(), 4u);
    // The file named one screen only. The list still has four, and those not named keep the
    // defaults of their own index.
    EXPECT_EQ(preference.screens[1].skyboxColor, Preference::DefaultScreen(1).skyboxColor);
    EXPECT_EQ(preference.locale, -1);
    nlohmann::json written;
    preference.serialize(written);
    // Unknown keys are not carried along, so the next save drops them.
    EXPECT_FALSE(written.contains("unknown.key"));

    // Keys of the wrong type are reported and leave their settings alone.
    Preference wrong;
    // The other direction is refused: 1 is not taken as a boolean. One bad key makes the result
    // false but does not stop the reading, which is why "locale.type" is still applied.
    EXPECT_FALSE(wrong.deserialize(nlohmann::json::parse(
            R"({"layer.visible.shape": 1, "c": 5, "screens": {}, "recent.projects": [1], "locale.type": 3})")));
    EXPECT_TRUE(wrong.shapeLayersVisible);
    EXPECT_TRUE(wrong.storedSession.empty());
    EXPECT_EQ(wrong.locale, 3);
}

TEST_F(PreferenceTest, RecentProjectsKeepFiveWithoutDuplicates) {
    Preference preference;
    // The newest entry goes to the front. After "e" the list is e d c b a, "f" pushes out "a" to
    // give f e d c b, and the second "d" only moves forward, giving d f e c b.
    for (const char* path : {"a", "b", "c", "d", "e", "f", "d"}) {
        preference.AddRecentProject(path);
    }
    EXPECT_EQ(preference.recentProjects, (std::vector<std::string>{"d", "f", "e", "c", "b"}));
    preference.RemoveRecentProject("e");
    EXPECT_EQ(preference.recentProjects, (std::vector<std::string>{"d", "f", "c", "b"}));
}

// A project path that is not UTF-8 (a folder named in Latin-1, given on the command line) once
// made every later write of the file fail: no setting, sign-in or recent entry was saved again.
// Such a path stays out of the list; any other such text is written with replacement characters.
TEST_F(PreferenceTest, TextsThatAreNotUtf8DoNotStopTheWrites) {
    GlobalContext& global = GlobalContext::Instance();
    ASSERT_TRUE(global.LoadPreference("latin.preference", Folder()));
    Preference& preference = *global.GetPreference();
    // The same name in two encodings: a lone E9 byte is Latin-1 and not valid UTF-8, while C3 A9
    // is the UTF-8 form of the same letter.
    const std::string latin = "/home/user/caf\xE9/plan.tsproj";
    const std::string utf8 = "/home/user/caf\xC3\xA9/plan.tsproj";
    Testing::TakeLogLines();
    preference.AddRecentProject(utf8);
    preference.AddRecentProject(latin);
    EXPECT_EQ(preference.recentProjects, std::vector<std::string>{utf8});
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(),
                                         "Preference::AddRecentProject() -> a path that is not "
                                         "UTF-8 is not kept among the recent projects"));
    ASSERT_TRUE(global.SavePreference());
    // The byte FF cannot occur in UTF-8 at all. Unlike a recent path, this text is kept as it is
    // in memory and replaced only in what is written.
    preference.storedSession = "session \xFF";
    ASSERT_TRUE(global.SavePreference());
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(),
                                         "Preference::serialize() -> texts that are not UTF-8 "
                                         "are written with replacement characters"));
    // The bad text is still in storedSession during this save, so a later change has to reach the
    // file in spite of it.
    preference.locale = 4;
    ASSERT_TRUE(global.SavePreference());
    // With false as the last argument a parse error gives a discarded value instead of an
    // exception, so the assertion below can report it.
    const auto value =
            nlohmann::json::parse(ReadBytes(folder / "latin.preference"), nullptr, false);
    ASSERT_FALSE(value.is_discarded());
    EXPECT_EQ(value["locale.type"], 4);
    EXPECT_EQ(value["recent.projects"], nlohmann::json::array({utf8}));
    // EF BF BD is U+FFFD, the Unicode replacement character, written in place of the single bad
    // byte.
    EXPECT_EQ(value["c"], "session \xEF\xBF\xBD");
}

TEST_F(PreferenceTest, DamagedOrPlantedFilesGiveDefaults) {
    GlobalContext& global = GlobalContext::Instance();
    const fs::path file = folder / "bad.preference";
    // One text breaks off in mid-object and the other has a value of the wrong type. In both cases
    // the load returns false but still leaves a usable Preference with defaults: the 3 read before
    // the break is not kept.
    for (const std::string& text :
         {std::string("{\"locale.type\": 3,"), std::string("{\"locale.type\": \"x\"}")}) {
        WriteBytes(file, text);
        Testing::TakeLogLines();
        EXPECT_FALSE(global.LoadPreference("bad.preference", Folder()));
        ASSERT_NE(global.GetPreference(), nullptr);
        EXPECT_EQ(global.GetPreference()->locale, -1);
        const auto lines = Testing::TakeLogLines();
        EXPECT_TRUE(Testing::AnyLineContains(lines, "Preference::deserialize() -> "));
    }
    // A link planted at the file's place is neither read nor written through.
    const fs::path elsewhere = folder / "elsewhere.json";
    WriteBytes(elsewhere, "{\"locale.type\": 7}");
    fs::remove(file);
    fs::create_symlink(elsewhere, file);
    // A link counts as no file at all, even though its target is readable, valid JSON. The locale
    // therefore stays -1 and not 7.
    EXPECT_FALSE(global.LoadPreference("bad.preference", Folder()));
    EXPECT_EQ(global.GetPreference()->locale, -1);
    EXPECT_TRUE(Testing::AnyLineContains(Testing::TakeLogLines(),
                                         "Preference::deserialize() -> file does not exists : " +
                                                 file.string()));
    // Saving puts a regular file where the link was. Writing through the link would have changed
    // elsewhere.json, whose text is compared next.
    ASSERT_TRUE(global.SavePreference());
    EXPECT_EQ(ReadBytes(elsewhere), "{\"locale.type\": 7}");
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(Mode(file), 0600u);

    // Invalid names, folders and paths that would be cut.
    EXPECT_FALSE(global.LoadPreference("", Folder()));
    EXPECT_FALSE(global.LoadPreference("x.preference", Folder() + "missing/"));
    EXPECT_FALSE(global.LoadPreference(std::string(600, 'n'), Folder()));
    EXPECT_FALSE(global.LoadINI("x.ini", ""));
    // A layout file need not exist for LoadINI() to succeed: the test has not written x.ini. An
    // empty folder is refused, as the line above shows.
    EXPECT_TRUE(global.LoadINI("x.ini", Folder()));
    EXPECT_EQ(global.GetLayoutFilePath(), (folder / "x.ini").string());
}

// Settings reach the file while the editor runs (a crash keeps them), at most once a second:
// each step changes the settings (or not) at a time, then reads the file as it stands.
TEST_F(PreferenceTest, ChangesAreWrittenWhileRunningAtMostOnceASecond) {
    using namespace std::chrono;
    GlobalContext& global = GlobalContext::Instance();
    ASSERT_TRUE(global.LoadPreference("p.preference", Folder()));
    Preference& preference = *global.GetPreference();
    const fs::path file = folder / "p.preference";
    // Times are passed in as offsets from this point, so the one-second limit is tested without
    // any waiting.
    const auto start = steady_clock::now();
    // A frame: the changes are noted and written when due, then applied (flags cleared).
    const auto frame = [&](double seconds) {
        const bool wrote = global.SavePreferenceWhenDue(
                start + duration_cast<steady_clock::duration>(duration<double>(seconds)));
        // Clearing the flags straight after the call means the context must remember a pending
        // change by itself. The change at 0.4 depends on that, as its flag is gone long before it
        // is written at 1.1.
        preference.changed = false;
        for (Preference::ScreenEntry& entry : preference.screens) entry.changed = false;
        return wrote;
    };
    struct Step {
        double at;
        std::function<void(Preference&)> change;
        bool wrote;
        std::vector<std::string> recent; // as the file holds them afterwards
        int locale;
    };
    // The write at 0.0 holds back the change made at 0.4, and 0.8 is still too early. At 1.1 more
    // than a second has passed and the change goes out. The removal at 2.6 is written at once,
    // being 1.5 seconds after the last write, while removing a path that is not listed at 4.0
    // counts as no change.
    const Step steps[] = {
            {0.0,
             [](Preference& p) { p.AddRecentProject("/plans/a.tsproj"); },
             true,
             {"/plans/a.tsproj"},
             -1},
            {0.4,
             [](Preference& p) {
                 p.locale = 3;
                 p.changed = true;
             },
             false,
             {"/plans/a.tsproj"},
             -1},
            {0.8, nullptr, false, {"/plans/a.tsproj"}, -1},
            {1.1, nullptr, true, {"/plans/a.tsproj"}, 3},  // the change left pending
            {2.5, nullptr, false, {"/plans/a.tsproj"}, 3}, // nothing new
            {2.6, [](Preference& p) { p.RemoveRecentProject("/plans/a.tsproj"); }, true, {}, 3},
            {4.0, [](Preference& p) { p.RemoveRecentProject("/plans/none.tsproj"); }, false, {}, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        if (step.change) step.change(preference);
        EXPECT_EQ(frame(step.at), step.wrote);
        // The file is read after each step, also when nothing was written, so a change that goes
        // out too early is caught as well.
        const auto value = nlohmann::json::parse(ReadBytes(file));
        EXPECT_EQ(value["recent.projects"].get<std::vector<std::string>>(), step.recent);
        EXPECT_EQ(value["locale.type"], step.locale);
    }
    EXPECT_EQ(Mode(file), 0600u);
}

TEST_F(PreferenceTest, LayoutFileRoundTrips) {
    const std::string layout = "[Window][Hierarchy]\nPos=12,34\nSize=300,500\nCollapsed=0\n\n";
    WriteBytes(folder / "tessary-1.6.4.ini", layout);
    GlobalContext& global = GlobalContext::Instance();
    {
        // The inner block ends the Dear ImGui context before the last check, which needs SaveINI()
        // to run without one.
        Studio::Testing::HeadlessImGui imgui({1280, 800});
        ASSERT_TRUE(global.LoadINI("tessary-1.6.4.ini", Folder()));
        // Dear ImGui itself never writes the file.
        EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
        // With the file gone, the text read below can only come from the layout that Dear ImGui
        // holds in memory.
        fs::remove(folder / "tessary-1.6.4.ini");
        ASSERT_TRUE(global.SaveINI());
    }
    const std::string saved = ReadBytes(folder / "tessary-1.6.4.ini");
    // Only the start of the window's entry is compared, as Dear ImGui may write further lines and
    // sections of its own.
    EXPECT_NE(saved.find("[Window][Hierarchy]\nPos=12,34\nSize=300,500"), std::string::npos)
            << saved;
    EXPECT_EQ(Mode(folder / "tessary-1.6.4.ini"), 0600u);
    // Without a Dear ImGui context there is nothing to write.
    EXPECT_FALSE(global.SaveINI());
}

// A second editor on the same settings folder finds the first and which process it is; the folder
// is free again once the first ends, even killed.
TEST_F(PreferenceTest, OneEditorAtATimeHoldsTheSettingsFolder) {
    const std::string name = "tessary-1.6.4.lock";
    // Carries one byte from the child to the parent, so the parent tries its own claim only after
    // the child has finished with its.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        // The lock has to live as long as the child: pause() keeps it in scope until the process
        // is killed. The child must not return from here, or it would go on running the tests as a
        // second copy, hence the _exit() behind the pause.
        SettingsLock lock;
        const char taken = lock.claim(Folder(), name) == SettingsLock::Claim::Taken ? 'y' : 'n';
        (void)!::write(ready[1], &taken, 1);
        ::pause();
        ::_exit(0);
    }
    char taken = 0;
    // Blocks until the child has reported its claim.
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    EXPECT_EQ(taken, 'y');

    SettingsLock second;
    EXPECT_EQ(second.claim(Folder(), name), SettingsLock::Claim::Held);
    // A refused claim still tells who holds the folder, here by the process id that fork()
    // returned.
    EXPECT_EQ(second.holder(), first);
    EXPECT_FALSE(second.taken());
    EXPECT_EQ(Mode(folder / name), 0600u);

    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    // SIGKILL leaves the child no chance to clean up, so the claim must end with the process
    // itself. The waitpid() before this makes sure the child is really gone, as a claim made too
    // early could still find the folder held.
    EXPECT_EQ(second.claim(Folder(), name), SettingsLock::Claim::Taken);
    EXPECT_EQ(second.holder(), ::getpid());
    // Within one process too, a second claim is a second editor's.
    SettingsLock third;
    // A lock that belongs to the process as a whole would be granted here. Claims have to be told
    // apart by SettingsLock object, and the folder is free for the third only once the second
    // releases it.
    EXPECT_EQ(third.claim(Folder(), name), SettingsLock::Claim::Held);
    second.release();
    EXPECT_EQ(third.claim(Folder(), name), SettingsLock::Claim::Taken);
    ::close(ready[0]);
    ::close(ready[1]);

    // A link planted in the lock file's place is not followed, and nothing is made at its end.
    fs::create_symlink(folder / "elsewhere", folder / "planted.lock");
    SettingsLock planted;
    // The link's target does not exist, so an open that followed the link and created files would
    // make it. The result is Unavailable and not Held, since no other holder is involved.
    EXPECT_EQ(planted.claim(Folder(), "planted.lock"), SettingsLock::Claim::Unavailable);
    EXPECT_FALSE(fs::exists(folder / "elsewhere"));
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
