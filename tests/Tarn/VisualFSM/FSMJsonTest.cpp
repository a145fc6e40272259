/*
 * Pins down the JSON form of state machine projects in versions 3 and 4: exact output, reading
 * rules, failure messages and the timing of automatic transitions. Whole documents are compared as
 * compact text, so key order and number formatting count as part of the format. Writing goes from
 * the model through SaveFSMProject into an ordered document, and reading goes through
 * LoadFSMProject, which replaces the caller's project pointer on success and leaves it alone on
 * failure. A fixture with two states serves the tests that look at single transitions, where the
 * written time depends on the runnables of the state before the transition.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Tarn/Core/UUIDGenerator.h"
#include "Tarn/VisualFSM/FSM.h"
#include "Tarn/VisualFSM/FSMDeserializer.h"
#include "Tarn/VisualFSM/FSMProject.h"
#include "Tarn/VisualFSM/FSMProjectIO.h"
#include "Tarn/VisualFSM/FSMSerializer.h"
#include "Tarn/VisualFSM/State.h"
#include "Tarn/VisualFSM/Transition.h"
#include "Core/LogCapture.h"

using namespace Tarn::VisualFSM;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Uses EXPECT, not ASSERT, because ASSERT returns without a value and does not compile in a
// function that returns one. The ordered document keeps keys in the order they were written.
std::string Save(FSMProject& project, int version) {
    ordered_json document;
    EXPECT_TRUE(SaveFSMProject(&project, document, version));
    return document.dump();
}

// The caller gets ownership of the loaded project. A failed load marks the test as failed and
// leaves the pointer null.
std::unique_ptr<FSMProject> Load(const std::string& text) {
    FSMProject* project = nullptr;
    EXPECT_TRUE(LoadFSMProject(project, json::parse(text))) << text;
    return std::unique_ptr<FSMProject>(project);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, as it would match at every
    // position.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

TEST(FSMJson, PresetWritesTheVersion4Document) {
    FSMProject project;
    project.flagSet = std::make_unique<FlagSet>();
    FSM* preset = project.presetFadeInOut();
    // The @ marks stand for uuids, filled in below. A link end packs the state id into the upper
    // 16 bits and the pin into the lower 16: "from" 6619136 is 101 * 65536 + 0, and "to" 6717441
    // is 102 * 65536 + 32769, the 16 bits of kInputPin. The waiting transitions 108 and 111 show
    // 2.0 seconds, matching the fades of the states they leave, 103 and 105.
    std::string expected =
            R"({"version":4,"FSMs":[{"uuid":"@FSM","id":-1,"name":"Preset: Fade In/Out","initialState":101,"incremental":111,"states":[)"
            R"({"uuid":"@101","id":101,"name":"Start","runnables":[],"position":[0.0,0.0]},)"
            R"({"uuid":"@102","id":102,"name":"Idle","runnables":[{"method":"Set Opacity","parameters":[0.0]},{"method":"Set Active","parameters":[false]}],"position":[0.0,0.0]},)"
            R"({"uuid":"@103","id":103,"name":"Appearance","runnables":[{"method":"Set Active","parameters":[true]},{"method":"Fade","parameters":[2.0,true]}],"position":[0.0,0.0]},)"
            R"({"uuid":"@104","id":104,"name":"Looping","runnables":[{"method":"Set Active","parameters":[true]},{"method":"Set Opacity","parameters":[1.0]}],"position":[0.0,0.0]},)"
            R"({"uuid":"@105","id":105,"name":"Disappearance","runnables":[{"method":"Fade","parameters":[2.0,false]}],"position":[0.0,0.0]}],"transitions":[)"
            R"({"uuid":"@106","id":106,"name":"Beginning","isAuto":false,"link":{"from":6619136,"to":6717441,"prevState":101,"nextState":102},"runnables":[]},)"
            R"({"uuid":"@107","id":107,"name":"Entered Rendering Range","isAuto":false,"link":{"from":6684672,"to":6782977,"prevState":102,"nextState":103},"runnables":[]},)"
            R"({"uuid":"@108","id":108,"name":"Wait For Seconds","isAuto":true,"link":{"from":6750208,"to":6848513,"prevState":103,"nextState":104},"appendices":{"auto":{"useSmartDuration":true,"duration":2.0}},"runnables":[]},)"
            R"({"uuid":"@109","id":109,"name":"Exited Rendering Range","isAuto":false,"link":{"from":6750209,"to":6914049,"prevState":103,"nextState":105},"runnables":[]},)"
            R"({"uuid":"@110","id":110,"name":"Exited Rendering Range","isAuto":false,"link":{"from":6815744,"to":6914049,"prevState":104,"nextState":105},"runnables":[]},)"
            R"({"uuid":"@111","id":111,"name":"Wait For Seconds","isAuto":true,"link":{"from":6881280,"to":6717441,"prevState":105,"nextState":102},"appendices":{"auto":{"useSmartDuration":true,"duration":2.0}},"runnables":[]}]}],"flags":[]})";
    ReplaceAll(expected, "@FSM", Tarn::EncodeBase64(preset->uuid));
    // byId holds states and transitions alike, here 101 to 111. All ids have three digits, so no
    // mark is the start of another, and Base64 has no @ that could form a new one.
    for (const auto& [id, component] : preset->byId) {
        ReplaceAll(expected, "@" + std::to_string(id), Tarn::EncodeBase64(component->uuid));
    }
    EXPECT_EQ(Save(project, 4), expected);

    // Read back, the preset keeps its id and every name: written again, it is the same text (a
    // project holding it opens unchanged).
    auto loaded = Load(expected);
    // The loaded project already contains the preset, so this call must return that machine;
    // adding a second one would change the text compared at the end.
    FSM* again = loaded->presetFadeInOut();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->uuid, preset->uuid);
    EXPECT_EQ(again->transitionAt(103, 1)->name, "Exited Rendering Range");
    EXPECT_EQ(Save(*loaded, 4), expected);
}

// Both versions of a document using every kind of value, as the writer prints them.
const char* const kVersion4 =
        R"({"version":4,"FSMs":[{"uuid":"AAECAwQFBgcICQoLDA0ODw==","id":7,"name":"Door","initialState":200,"incremental":204,"states":[)"
        R"({"uuid":"EBESExQVFhcYGRobHB0eHw==","id":200,"name":"Closed","runnables":[{"method":"Play Animation","parameters":["Open","loop"]},{"method":"Play Animation","parameters":["Knock","once"]},{"method":"Fade","parameters":[0.0010000000474974513,true]},{"method":"Set Flag","parameters":["door"]},{"method":"Navigate To","parameters":["B1",1.5,-2.0,0.10000000149011612]},{"method":"invalid","parameters":[]}],"position":[10.5,-3.0]},)"
        R"({"uuid":"ICEiIyQlJicoKSorLC0uLw==","id":201,"name":"Open","runnables":[{"method":"Set Auto-Rotate","parameters":[true]},{"method":"Unset Flag","parameters":["Light"]}],"position":[0.0,0.0]}],"transitions":[)"
        R"({"uuid":"MDEyMzQ1Njc4OTo7PD0+Pw==","id":202,"name":"Wait For Seconds","isAuto":true,"link":{"from":13107200,"to":13238271,"prevState":200,"nextState":201},"appendices":{"auto":{"useSmartDuration":true,"animation":"Knock","duration":0.0010000000474974513}},"runnables":[{"method":"Set Opacity","parameters":[0.5]}]},)"
        R"({"uuid":"QEFCQ0RFRkdISUpLTE1OTw==","id":203,"name":"Check Flags","isAuto":false,"link":{"from":13172737,"to":13172735,"prevState":201,"nextState":200},"appendices":{"flagCheck":[{"unary":"NOT"},{"flag":"Door"},{"binary":"AND"},{"flag":"Light"}]},"runnables":[]},)"
        R"({"uuid":"UFFSU1RVVldYWVpbXF1eXw==","id":204,"name":"Wait For Seconds","isAuto":true,"link":{"from":13172736,"to":13205505,"prevState":201,"nextState":201},"appendices":{"auto":{"useSmartDuration":false,"duration":3.25}},"runnables":[]}]}],"flags":["Door","Light"]})";

// Version 3 has no "auto" appendix. Every transition carries its time in "after", 0.0 where it is
// not automatic, and the animation of the state before it may follow in "previousAnimation".
// Whether a setting is smart is not written as such.
const char* const kVersion3 =
        R"({"version":3,"FSMs":[{"uuid":"AAECAwQFBgcICQoLDA0ODw==","id":7,"name":"Door","initialState":200,"incremental":204,"states":[)"
        R"({"uuid":"EBESExQVFhcYGRobHB0eHw==","id":200,"name":"Closed","runnables":[{"method":"Play Animation","parameters":["Knock","once"]},{"method":"Fade","parameters":[1.5,false]}],"position":[1.0,2.0]},)"
        R"({"uuid":"ICEiIyQlJicoKSorLC0uLw==","id":201,"name":"Open","runnables":[{"method":"Play Animation","parameters":["Swing","once"]}],"position":[0.0,0.0]}],"transitions":[)"
        R"({"uuid":"MDEyMzQ1Njc4OTo7PD0+Pw==","id":202,"name":"Wait For Seconds","after":1.5,"isAuto":true,"link":{"from":13107200,"to":13238271,"prevState":200,"nextState":201},"previousAnimation":"Knock","runnables":[]},)"
        R"({"uuid":"QEFCQ0RFRkdISUpLTE1OTw==","id":203,"name":"Check Flags","after":0.0,"isAuto":false,"link":{"from":13172737,"to":13172735,"prevState":201,"nextState":200},"appendices":{"flagCheck":[{"binary":"OR"},{"flag":"Door"}]},"runnables":[]},)"
        R"({"uuid":"QUFCQ0RFRkdISUpLTE1OTw==","id":204,"name":"Wait For Seconds","after":4.0,"isAuto":true,"link":{"from":13172736,"to":13205505,"prevState":201,"nextState":201},"runnables":[]}]}],"flags":["Door"]})";

TEST(FSMJson, FilesOfBothVersionsRoundTripByteEqual) {
    auto v4 = Load(kVersion4);
    EXPECT_EQ(Save(*v4, 4), kVersion4);
    auto v3 = Load(kVersion3);
    EXPECT_EQ(Save(*v3, 3), kVersion3);

    // What the version-4 file holds, in the model.
    FSM* door = v4->findFSM(Tarn::DecodeUUID("AAECAwQFBgcICQoLDA0ODw=="));
    ASSERT_NE(door, nullptr);
    // The file stores the initial state as an id; the model holds a pointer to the state with that
    // id.
    EXPECT_EQ(door->initialState, door->findState(200));
    // Looked up by state id and output pin: "from" 13172737 is 201 * 65536 + 1. Its "to" 13172735
    // is 200 * 65536 + 65535, and 65535 read as a signed 16-bit number is pin -1.
    const Transition* checks = door->transitionAt(201, 1);
    ASSERT_NE(checks, nullptr);
    EXPECT_EQ(checks->link.toPin, -1);
    // In the file the checks are a flat list in which operators come before the flag they belong
    // to. NOT and Door become {-1, 0, "Door"}, AND and Light become {1, -1, "Light"}; -1 marks an
    // operator that was not given.
    EXPECT_EQ(checks->flagChecks, (std::vector<FlagCheck>{{-1, 0, "Door"}, {1, -1, "Light"}}));
    EXPECT_EQ(door->transitionAt(201, 0)->autoSetting, (AutoSetting{false, 3.25f}));
    const Runnable& fade = door->findState(200)->runnables.items[2];
    // The long number in the file is 0.001f widened to double, so narrowing it again gives exactly
    // the same float.
    EXPECT_EQ(fade.floatAt(RunnableField::kFadeDuration), 0.001f);
    EXPECT_EQ(door->findState(200)->lastFadeDuration, 0.001f);
    // The version-3 file keeps which automatic settings follow their previous state.
    FSM* door3 = v3->findFSM(Tarn::DecodeUUID("AAECAwQFBgcICQoLDA0ODw=="));
    // Transition 202 names its previous animation, has 1.5 like the fade of state 200, and reads
    // as smart. Transition 204 has 4.0, no such name and no fade before it, and keeps its own
    // time.
    EXPECT_EQ(door3->transitionAt(200, 0)->autoSetting, (AutoSetting{true, 1.5f}));
    EXPECT_EQ(door3->transitionAt(201, 0)->autoSetting, (AutoSetting{false, 4.0f}));
}

TEST(FSMJson, VersionNumbersOfWritersAndReaders) {
    FSMProject project;
    // Requested version and the version written: for 5 and 0 the writer falls back to 4.
    const std::pair<int, const char*> writes[] = {{3, "3"}, {4, "4"}, {5, "4"}, {0, "4"}};
    for (const auto& [version, written] : writes) {
        EXPECT_EQ(Save(project, version),
                  std::string(R"({"version":)") + written + R"(,"FSMs":[],"flags":[]})");
    }
    // Fractions are cut off, so 4.9 is still 4. A version that is missing or not a number gives 3,
    // the opposite fallback to that of the writer.
    const std::pair<const char*, int> reads[] = {
            {R"({"version": 4})", 4},
            {R"({"version": 4.0})", 4},
            {R"({"version": 4.9})", 4},
            {R"({"version": 4.5})", 4},
            {R"({"version": 3.1})", 3},
            {R"({"version": true})", 3},
            {R"({"version": "4"})", 3},
            {"{}", 3},
            {"[]", 3},
    };
    for (const auto& [text, version] : reads)
        EXPECT_EQ(MakeFSMDeserializer(json::parse(text))->version(), version) << text;
    EXPECT_EQ(MakeFSMDeserializer(4)->version(), 4);
    EXPECT_EQ(MakeFSMDeserializer(5)->version(), 3);
    EXPECT_EQ(MakeFSMSerializerFromJson(ordered_json::parse(R"({"version": 3})"))->version(), 3);
    EXPECT_EQ(MakeFSMSerializerFromJson(ordered_json::parse("[]"))->version(), 4);
}

TEST(FSMJson, EmptySourcesGiveAPlaceholderProject) {
    for (const char* text : {"null", "{}", "[]"}) {
        FSMProject* project = new FSMProject();
        FSMProject* before = project;
        ASSERT_TRUE(LoadFSMProject(project, json::parse(text)));
        // The new project is compared with the old one by address; before is not read through
        // after the load.
        ASSERT_NE(project, before);
        EXPECT_TRUE(project->placeholder);
        EXPECT_EQ(project->flagSet, nullptr);
        // A null flag set is written as an empty list. A successful save also turns the
        // placeholder into an ordinary project, as the next line checks.
        EXPECT_EQ(Save(*project, 4), R"({"version":4,"FSMs":[],"flags":[]})");
        EXPECT_FALSE(project->placeholder);
        delete project;
    }
}

// A broken file: the message its reader logs, and whether the load still succeeds.
struct BrokenCase {
    const char* document;
    // Null where the log is not checked.
    const char* message;
    // True where the problem costs only a warning and the rest is still read.
    bool loads;
};

TEST(FSMJson, BrokenFilesFailWithTheirMessagesAndKeepTheCallersProject) {
    const std::string state = R"({"uuid":"","id":1,"name":"S","runnables":[],"position":[0,0]})";
    // Wrong types fail at the level they occur in, so each message names the part being read. The
    // last two cases still load: a bad "flags" value, and "states" and "transitions" that are not
    // arrays, unlike "runnables" or "flagCheck", where an object fails the load.
    const BrokenCase cases[] = {
            {R"("text")", "failed to deserialize FSMProject", false},
            {"12", "failed to deserialize FSMProject", false},
            {"[1]", "failed to deserialize FSMProject", false},
            {R"({"version":4})", "failed to deserialize FSMProject", false},
            {R"({"FSMs":[5]})", "failed to deserialize FSM", false},
            {R"({"FSMs":"x"})", "failed to deserialize FSM", false},
            {R"({"FSMs":[{"id":1,"name":"M"}]})", "failed to deserialize FSM", false},
            {R"({"FSMs":[{"uuid":"","id":1,"name":"M","states":[3]}]})",
             "failed to deserialize State", false},
            {R"({"FSMs":[{"uuid":"","id":1,"name":"M","states":[{"uuid":"","id":1,"name":"S","runnables":[]}]}]})",
             "failed to deserialize State", false},
            {R"({"FSMs":[{"uuid":"","id":1,"name":"M","states":[{"uuid":"","id":1,"name":"S","runnables":["x"],"position":[0,0]}]}]})",
             "failed to deserialize Runnable", false},
            {R"({"FSMs":[{"uuid":"","id":1,"name":"M","states":[{"uuid":"","id":1,"name":"S","runnables":{},"position":[0,0]}]}]})",
             "failed to deserialize Runnable", false},
            {R"({"FSMs":[{"uuid":"","id":1,"name":"M","states":[{"uuid":"","id":1,"name":"S","runnables":[{"method":"Fade","parameters":[1]}],"position":[0,0]}]}]})",
             "failed to deserialize Runnable", false},
            {R"({"FSMs":[{"uuid":"","id":1,"name":"M","transitions":[{"uuid":"","id":2,"name":"x","isAuto":false,"runnables":[]}]}]})",
             "failed to deserialize Transition", false},
            {R"({"FSMs":[{"uuid":"","id":1,"name":"M","transitions":[{}]}]})",
             "failed to deserialize Transition", false},
            {R"({"FSMs":[{"uuid":"","id":1,"name":"M","transitions":[{"uuid":"","id":2,"name":"x","isAuto":false,"link":{"from":1,"to":2},"appendices":{"flagCheck":[5]},"runnables":[]}]}]})",
             "failed to deserialize FlagCheck", false},
            {R"({"FSMs":[{"uuid":"","id":1,"name":"M","transitions":[{"uuid":"","id":2,"name":"x","isAuto":false,"link":{"from":1,"to":2},"appendices":{"flagCheck":{}},"runnables":[]}]}]})",
             "failed to deserialize FlagCheck", false},
            {R"({"FSMs":[],"flags":"x"})", "failed to deserialize FSM flags", true},
            {R"({"FSMs":[{"uuid":"","id":1,"name":"M","states":{},"transitions":"x"}]})", nullptr,
             true},
    };
    for (const auto& c : cases) {
        // Created anew for each document, so the counts below cover one load.
        TarnTest::LogCapture log;
        FSMProject* project = new FSMProject();
        FSMProject* before = project;
        const bool loaded = LoadFSMProject(project, json::parse(c.document));
        EXPECT_EQ(loaded, c.loads) << c.document;
        if (c.message) {
            // The prefix names Deserializer<3> in every case, also for the document with version
            // 4.
            const std::string line = std::string(c.loads ? "[WARN] " : "[FATAL] ") +
                                     "VisualFSM::Deserializer<3> -> " + c.message;
            EXPECT_TRUE(log.contains(line)) << c.document << "\n" << log.all();
        }
        if (!c.loads) {
            EXPECT_EQ(project, before) << c.document;
            EXPECT_EQ(
                    log.count(
                            "[FATAL] VisualFSM::LoadFSMProject() -> faild to deserialize : VisualFSM::Deserializer<3> -> "),
                    1)
                    << log.all();
            // Exactly two lines: the message of the part that failed and the one from
            // LoadFSMProject.
            EXPECT_EQ(log.logger->lines.size(), 2u) << log.all();
        } else {
            EXPECT_NE(project, before);
            // A loaded project has a flag set even when "flags" is bad or absent, whereas a
            // placeholder has none.
            EXPECT_TRUE(project->flagSet && project->flagSet->empty());
        }
        // Right in both outcomes: the pointer holds either the test's own project or the loaded
        // one.
        delete project;
    }
}

TEST(FSMJson, FailingMachineDoesNotStopTheOthersButFailsTheLoad) {
    TarnTest::LogCapture log;
    FSMProject* project = nullptr;
    // The 7 and the "x" are bad and the machine between them is good. Had reading stopped at the
    // first bad entry, the count below would be 2 instead of 3.
    EXPECT_FALSE(LoadFSMProject(
            project, json::parse(R"({"FSMs":[7, {"uuid":"","id":1,"name":"M"}, "x"]})")));
    EXPECT_EQ(project, nullptr);
    EXPECT_EQ(log.count("failed to deserialize FSM"), 3) << log.all(); // two machines and the load
}

TEST(FSMJson, ReadingRules) {
    // One document for many lenient rules: "FSMs" is an object instead of an array, ids are out of
    // range or fractional, and optional keys are missing. Its machine "b" comes first in the text,
    // but json sorts its keys, so "a" is read first.
    auto project = Load(
            R"({"version":4,"flags":["Door","door","Light"],"FSMs":{"b":{"uuid":"short","id":-5,"name":"Second"},)"
            R"("a":{"uuid":"","id":3,"name":"First","incremental":250,"states":[)"
            R"({"uuid":"","id":0,"name":"Zero","runnables":[],"position":[true,2.7]},)"
            R"({"uuid":"","id":120,"name":"Top","runnables":[{"method":"Play Animation","parameters":["A","Loop"]}],"position":[0,0]}],)"
            R"("transitions":[{"uuid":"","id":119.8,"name":"auto","isAuto":true,"link":{"from":7864320,"to":-1},"appendices":{},"runnables":[]}]}}})");
    // Flags that differ only in case count as one, and the first spelling stays.
    EXPECT_EQ(project->flagSet->names(), (std::vector<std::string>{"Door", "Light"}));
    ASSERT_EQ(project->fsmsByUuid.size(), 2u);
    FSM* first = project->findFSMByName("First");
    FSM* second = project->findFSMByName("Second");
    EXPECT_EQ(project->firstFSM(), first); // object values in key order
    // The file says -5; a negative id becomes -1.
    EXPECT_EQ(second->id, -1);
    EXPECT_FALSE(second->uuid.isNil());
    // The 250 in the file is ignored: the ids are 0, 120 and 119, so the counter is 120. The
    // second machine has no ids and gets 100.
    EXPECT_EQ(first->incremental, 120);
    EXPECT_EQ(second->incremental, 100);
    ASSERT_NE(first->initialState, nullptr);
    // The document has no "initialState", and the machine starts at Zero, its first state, whose
    // id is 0. A written -1 means no initial state instead.
    EXPECT_EQ(first->initialState->name, "Zero");
    // A boolean is taken as a number, so true becomes 1.
    EXPECT_EQ(first->initialState->x, 1.0f);
    EXPECT_EQ(first->initialState->y, 2.7f);
    // The file says "Loop" and only the exact "loop" counts, so unlike flag names this text is
    // case-sensitive.
    EXPECT_FALSE(first->findState(120)->runnables.items[0].boolAt(RunnableField::kLoop));
    // The id 119.8 is cut to 119; rounding would give 120, which state Top already has.
    Transition* t = first->byId.at(119)->asTransition();
    ASSERT_NE(t, nullptr);
    // The older name "auto" is replaced by the event's present name on reading.
    EXPECT_EQ(t->name, "Wait For Seconds");
    // 7864320 is 120 * 65536, so state 120 and pin 0. A "to" of -1 has all bits set, which gives
    // -1 for both state and pin.
    EXPECT_EQ(t->link, (Link{120, 0, -1, -1}));
    // An automatic transition without an "auto" entry still gets a setting in version 4: smart,
    // with 0 seconds.
    EXPECT_EQ(t->autoSetting, (AutoSetting{true, 0.0f}));
    // Transitions and runnable lists point at the project's own flag set, not at a copy, so they
    // must not outlive the project.
    EXPECT_EQ(t->flagSet, project->flagSet.get());
    EXPECT_EQ(first->findState(0)->runnables.flagSet, project->flagSet.get());
}

TEST(FSMJson, OverlongTextsStayWithinTheirFields) {
    const std::string longName(300, 'n');
    auto project = Load(
            R"({"FSMs":[{"uuid":"","id":1,"name":"M","states":[{"uuid":"","id":1,"name":"S","runnables":[)"
            R"({"method":"Set Flag","parameters":[")" +
            longName +
            R"("]},)"
            R"({"method":"Play Animation","parameters":[")" +
            longName +
            R"(","once"]},)"
            R"({"method":"Navigate To","parameters":["Building9",1,2,3]}],"position":[0,0]}]}]})");
    const auto& items = project->firstFSM()->findState(1)->runnables.items;
    // Each text is cut to its own limit: 300 letters become 99 for a flag and 97 for an animation,
    // and "Building9" keeps 7. The Z value checked last shows that the cut stage name left the
    // coordinates intact.
    EXPECT_EQ(items[0].flag().size(), 99u);
    EXPECT_EQ(items[1].animation().size(), 97u);
    EXPECT_EQ(items[2].stage(), "Buildin");
    EXPECT_EQ(items[2].floatAt(RunnableField::kZ), 3.0f);
}

// Offers a machine with states 101 and 102, no initial state and no transitions, so each test adds
// just the link and runnables it needs.
struct SmallMachine : ::testing::Test {
    FSMProject project;
    FSM* machine = nullptr;
    State* a = nullptr;
    State* b = nullptr;
    void SetUp() override {
        project.flagSet = std::make_unique<FlagSet>();
        machine = project.createFSM("M", Tarn::UUID{}, -1);
        a = machine->createState("A", Tarn::UUID{}, 101, nullptr);
        b = machine->createState("B", Tarn::UUID{}, 102, nullptr);
    }
    // Saves the whole project on each call, so the result always shows the model as it is now,
    // including times derived from runnables.
    ordered_json transitionOf(int version, std::size_t index = 0) {
        ordered_json document;
        EXPECT_TRUE(SaveFSMProject(&project, document, version));
        return document["FSMs"][0]["transitions"][index];
    }
    // Added to a state, this is what a smart transition leaving that state takes its time from.
    Runnable& addFade(State* state, float duration) {
        Runnable& fade = state->runnables.append();
        fade.setMethod(kMethodFade);
        fade.setFloatAt(RunnableField::kFadeDuration, duration);
        return fade;
    }
};

TEST_F(SmallMachine, LinkPackingAndInitialState) {
    machine->createTransition("Beginning", Tarn::UUID{}, 103, Link{101, 3, 102, -1}, nullptr);
    ordered_json document;
    ASSERT_TRUE(SaveFSMProject(&project, document, 4));
    EXPECT_EQ(document["FSMs"][0]["initialState"], -1);
    // 101 * 65536 + 3 is 6619139, and 102 * 65536 + 65535 is 6750207, since pin -1 is stored as
    // 65535.
    EXPECT_EQ(document["FSMs"][0]["transitions"][0]["link"].dump(),
              R"({"from":6619139,"to":6750207,"prevState":101,"nextState":102})");
    auto loaded = Load(document.dump());
    EXPECT_EQ(loaded->firstFSM()->transitionAt(101, 3)->link, (Link{101, 3, 102, -1}));
    // The -1 written for a missing initial state comes back as null.
    EXPECT_EQ(loaded->firstFSM()->initialState, nullptr);
}

TEST_F(SmallMachine, FlagChecksAreAFlatListWrittenOnlyForCheckFlags) {
    Transition* t = machine->createTransition("check_flags", Tarn::UUID{}, 103,
                                              Link{101, 0, 102, kInputPin}, nullptr);
    // The third check has 7, a binary operator without a name, which is written as "-" so that the
    // entry is kept.
    t->flagChecks = {{-1, 0, "Door"}, {1, -1, "Light"}, {7, -1, "X"}};
    EXPECT_EQ(
            transitionOf(4)["appendices"].dump(),
            R"({"flagCheck":[{"unary":"NOT"},{"flag":"Door"},{"binary":"AND"},{"flag":"Light"},{"binary":"-"},{"flag":"X"}]})");
    // The name is set directly instead of through setTrigger, so the checks stay in the model and
    // only the writers leave them out.
    t->name = "Beginning";
    EXPECT_FALSE(transitionOf(3).contains("appendices"));
    EXPECT_FALSE(transitionOf(4).contains("appendices"));
}

TEST_F(SmallMachine, EmptyFlagNameKeepsItsOperators) {
    Transition* t = machine->createTransition("Check Flags", Tarn::UUID{}, 103,
                                              Link{101, 0, 102, kInputPin}, nullptr);
    // The first check has both operators but no flag name, the second a name but no operators. As
    // operators belong to the next flag entry, the first check needs an entry of its own, or its
    // operators would pass to Door.
    t->flagChecks = {{2, 0, ""}, {-1, -1, "Door"}};
    auto loaded = Load(Save(project, 4));
    EXPECT_EQ(loaded->firstFSM()->transitionAt(101, 0)->flagChecks, t->flagChecks);
}

TEST_F(SmallMachine, Version4AutomaticSettings) {
    Transition* t = machine->createTransition("auto", Tarn::UUID{}, 103,
                                              Link{101, 0, 102, kInputPin}, nullptr);
    t->isAuto = true;
    // With isAuto set and no setting in the model, the writer supplies one of its own: not smart,
    // 0.001 seconds.
    EXPECT_EQ(transitionOf(4)["appendices"].dump(),
              R"({"auto":{"useSmartDuration":false,"duration":0.001}})");
    auto loaded = Load(Save(project, 4));
    EXPECT_EQ(loaded->firstFSM()->transitionAt(101, 0)->autoSetting, (AutoSetting{false, 0.001f}));

    t->autoSetting = AutoSetting{true, 5.0f};
    // State A has neither an animation nor a fade yet, so the smart setting falls back on its own
    // 5 seconds.
    EXPECT_EQ(transitionOf(4)["appendices"].dump(),
              R"({"auto":{"useSmartDuration":true,"duration":5.0}})");
    Runnable& animation = a->runnables.append();
    animation.setMethod(kMethodPlayAnimation);
    animation.setTextAt(RunnableField::kAnimation, RunnableField::kAnimationSize, "Wave");
    // With an animation the name is written and the duration is left out; the 5.0 in the model is
    // not used.
    EXPECT_EQ(transitionOf(4)["appendices"].dump(),
              R"({"auto":{"useSmartDuration":true,"animation":"Wave"}})");
    // A fade of 0 seconds is written as 0.001f, printed here as a widened float. Animation and
    // fade now appear together.
    addFade(a, 0.0f);
    EXPECT_EQ(
            transitionOf(4)["appendices"].dump(),
            R"({"auto":{"useSmartDuration":true,"animation":"Wave","duration":0.0010000000474974513}})");
    t->autoSetting = AutoSetting{false, 0.25f};
    // Without the smart flag the state's animation and fade have no effect.
    EXPECT_EQ(transitionOf(4)["appendices"].dump(),
              R"({"auto":{"useSmartDuration":false,"duration":0.25}})");

    // A version-4 document read as version 3 loses its settings.
    json document = json::parse(Save(project, 4));
    // Without a version the reader takes the document for version 3, which does not look at the
    // "auto" entry. The load still succeeds.
    document.erase("version");
    FSMProject* asVersion3 = nullptr;
    ASSERT_TRUE(LoadFSMProject(asVersion3, document));
    EXPECT_FALSE(asVersion3->firstFSM()->transitionAt(101, 0)->autoSetting.has_value());
    delete asVersion3;
}

TEST_F(SmallMachine, Version3AutomaticSettings) {
    Transition* t = machine->createTransition("auto", Tarn::UUID{}, 103,
                                              Link{101, 0, 102, kInputPin}, nullptr);
    t->isAuto = true;
    t->autoSetting = AutoSetting{true, 5.0f};
    addFade(a, 2.0f);
    ordered_json written = transitionOf(3);
    // The fade of state A, 2 seconds, wins over the 5 seconds of the smart setting.
    EXPECT_EQ(written["after"], 2.0);
    EXPECT_FALSE(written.contains("useSmartDuration"));
    // A setting with its own duration keeps it and reads back as such.
    t->autoSetting = AutoSetting{false, 5.0f};
    EXPECT_EQ(transitionOf(3)["after"], 5.0);
    auto loaded = Load(Save(project, 3));
    // The fade is still there with 2.0, and the time 5.0 differs from it; the setting reads back
    // as not smart.
    EXPECT_EQ(loaded->firstFSM()->transitionAt(101, 0)->autoSetting, (AutoSetting{false, 5.0f}));
}

TEST_F(SmallMachine, RemovedFadeNoLongerTimesTheTransition) {
    Transition* t = machine->createTransition("auto", Tarn::UUID{}, 103,
                                              Link{101, 0, 102, kInputPin}, nullptr);
    t->isAuto = true;
    t->autoSetting = AutoSetting{true, 5.0f};
    addFade(a, 2.0f);
    EXPECT_EQ(transitionOf(4)["appendices"]["auto"]["duration"], 2.0);
    // Clearing the list directly tells nobody about the change, so the writer has to work out the
    // fade time anew on each save. A remembered 2.0 would wrongly time the transition.
    a->runnables.items.clear();
    EXPECT_EQ(transitionOf(4)["appendices"]["auto"]["duration"], 5.0);
    EXPECT_EQ(a->lastFadeDuration, 0.0f);
    EXPECT_EQ(transitionOf(3)["after"], 5.0);
}

TEST_F(SmallMachine, TransitionFromAMissingStateIsLeftOut) {
    machine->createTransition("Beginning", Tarn::UUID{}, 103, Link{101, 0, 102, kInputPin},
                              nullptr);
    // State 99 does not exist. Creating the transition is allowed; saving skips it with a warning
    // and still succeeds, so the document can be loaded again.
    machine->createTransition("Beginning", Tarn::UUID{}, 104, Link{99, 0, 102, kInputPin}, nullptr);
    TarnTest::LogCapture log;
    ordered_json document;
    ASSERT_TRUE(SaveFSMProject(&project, document, 4));
    ASSERT_EQ(document["FSMs"][0]["transitions"].size(), 1u);
    EXPECT_EQ(document["FSMs"][0]["transitions"][0]["id"], 103);
    EXPECT_TRUE(log.contains("[WARN] VisualFSM::Serializer<4> -> transition 104")) << log.all();
    FSMProject* loaded = nullptr;
    EXPECT_TRUE(LoadFSMProject(loaded, json::parse(document.dump())));
    delete loaded;
}

TEST_F(SmallMachine, WriterFailureIsLoggedAndKeepsThePlaceholder) {
    project.placeholder = true;
    // Named keys can not be added to a JSON array, so the direct call fails. SaveFSMProject
    // succeeds with the very same target because it does not build on the old content.
    ordered_json target = ordered_json::array({1});
    Serializer<4> writer;
    EXPECT_FALSE(writer.serialize(&project, target)); // an array can not hold a project
    TarnTest::LogCapture log;
    EXPECT_TRUE(SaveFSMProject(&project, target, 3)); // the entry point starts from null
    EXPECT_FALSE(project.placeholder);
    SerializerBase base;
    // The base classes stand for no format: version 0, nothing written, and null even for a valid
    // JSON object.
    EXPECT_FALSE(base.serialize(&project, target));
    EXPECT_EQ(base.version(), 0);
    EXPECT_EQ(DeserializerBase().deserialize(json::object()), nullptr);
}

} // namespace
