#include "Tarn/Studio/Command/CommandManager.h"

#include "Tarn/Studio/Command/CommandBatch.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandSystem.h"
#include "Tarn/Studio/Command/CommandUndo.h"

#include "TestCommands.h"

#include <gtest/gtest.h>

#include <functional>

namespace Tarn::Studio {
namespace {

using Testing::Journal;
using Testing::Point;
using Testing::RecordingCommand;
using Testing::TranslateCommand;
using Events = std::vector<std::string>;

class CommandManagerTest : public ::testing::Test {
protected:
    Journal journal; // outlives the pool, whose sweep runs the commands' destructors
    CommandPool pool;
    CommandManager manager{pool, 32};

    CommandBase* Entry(std::int32_t i) { return manager.History().CommandAt(i); }
    std::string EntryName(std::int32_t i) { return Entry(i)->name(); }
};

TEST_F(CommandManagerTest, FlushRunsActionsInQueueOrderAndDisposesAtTheEnd) {
    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "a");
    manager.Push<RecordingCommand>(CommandAction::Applied, &journal, "b");
    manager.Push<RecordingCommand>(CommandAction::Undo, &journal, "c");
    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "transient", false);
    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "d");
    EXPECT_TRUE(journal.events.empty()); // nothing runs before the flush

    manager.Flush();
    EXPECT_EQ(journal.events,
              (Events{"redo:a", "undo:c", "redo:transient", "redo:d", "dtor:transient"}));
    EXPECT_TRUE(manager.Pending().empty());
    ASSERT_EQ(manager.History().Size(), 4);
    EXPECT_EQ(EntryName(0), "a");
    EXPECT_EQ(EntryName(3), "d");
    EXPECT_EQ(manager.History().CurrentIndex(), 3);
    EXPECT_EQ(pool.LiveCount(), 4u);
}

TEST_F(CommandManagerTest, UndoRedoScenarioKeepsHistoryAndFlagsInStep) {
    EXPECT_FALSE(manager.CanUndo());
    EXPECT_FALSE(manager.CanRedo());

    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "a");
    manager.Flush();
    EXPECT_TRUE(manager.CanUndo());
    EXPECT_FALSE(manager.CanRedo());

    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "b");
    manager.Push<CommandUndo>(CommandAction::Redo, -1);
    manager.Flush();
    EXPECT_EQ(journal.events, (Events{"redo:a", "redo:b", "undo:b"}));
    EXPECT_EQ(manager.History().CurrentIndex(), 0);
    EXPECT_TRUE(manager.CanUndo());
    EXPECT_TRUE(manager.CanRedo());

    manager.Push<CommandUndo>(CommandAction::Redo, -1);
    manager.Flush();
    EXPECT_EQ(manager.History().CurrentIndex(), -1);
    EXPECT_FALSE(manager.CanUndo());
    EXPECT_TRUE(manager.CanRedo());

    manager.Push<CommandRedo>(CommandAction::Redo, -1);
    manager.Push<CommandRedo>(CommandAction::Redo, -1);
    manager.Push<CommandRedo>(CommandAction::Redo, -1); // nothing left to redo
    journal.Clear();
    manager.Flush();
    EXPECT_EQ(journal.events, (Events{"redo:a", "redo:b"}));
    EXPECT_EQ(manager.History().CurrentIndex(), 1);
    EXPECT_FALSE(manager.CanRedo());
    // The requests never become entries and are gone after their flush.
    EXPECT_EQ(manager.History().Size(), 2);
    EXPECT_EQ(pool.LiveCount(), 2u);
}

TEST_F(CommandManagerTest, BatchMakesOneEntryAndUndoesItsChildrenInReverse) {
    EXPECT_TRUE(manager.BeginBatch());
    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "a");
    manager.Push<RecordingCommand>(CommandAction::Applied, &journal, "b");
    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "c");
    EXPECT_TRUE(manager.EndBatch());
    manager.Flush();

    EXPECT_EQ(journal.events, (Events{"redo:a", "redo:c"}));
    ASSERT_EQ(manager.History().Size(), 1);
    auto* batch = dynamic_cast<CommandBatch*>(Entry(0));
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(batch->Children().size(), 3u);
    // Null name and icon: the first child's are shown.
    EXPECT_STREQ(batch->name(), "a");
    EXPECT_STREQ(batch->icon(), "*");
    for (CommandBase* child : batch->Children()) {
        EXPECT_EQ(child->flags & CommandBase::kOwnedByBatch, CommandBase::kOwnedByBatch);
        EXPECT_TRUE(pool.IsLive(child));
    }
    EXPECT_FALSE(manager.History().MergeOpen());

    journal.Clear();
    manager.Push<CommandUndo>(CommandAction::Redo, -1);
    manager.Flush();
    EXPECT_EQ(journal.events, (Events{"undo:c", "undo:b", "undo:a"}));
    manager.Push<CommandRedo>(CommandAction::Redo, -1);
    journal.Clear();
    manager.Flush();
    EXPECT_EQ(journal.events, (Events{"redo:a", "redo:b", "redo:c"}));

    // Clearing the history disposes the batch and, through it, its children.
    journal.Clear();
    manager.Reset();
    EXPECT_EQ(journal.events, (Events{"dtor:a", "dtor:b", "dtor:c"}));
    EXPECT_EQ(pool.LiveCount(), 0u);
}

TEST_F(CommandManagerTest, NestedBatchesCountDepthAndMakeOneEntry) {
    EXPECT_FALSE(manager.EndBatch()); // no batch open: nothing changes
    EXPECT_EQ(manager.BatchDepth(), 0);
    EXPECT_TRUE(manager.Pending().empty());

    EXPECT_TRUE(manager.BeginBatch("Outer", "O"));
    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "a");
    EXPECT_FALSE(manager.BeginBatch("Inner", "I"));
    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "b");
    EXPECT_FALSE(manager.EndBatch());
    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "c");
    EXPECT_TRUE(manager.EndBatch());
    manager.Flush();

    ASSERT_EQ(manager.History().Size(), 1);
    auto* batch = dynamic_cast<CommandBatch*>(Entry(0));
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->Children().size(), 3u);
    EXPECT_STREQ(batch->name(), "Outer");
    EXPECT_STREQ(batch->icon(), "O");
}

TEST_F(CommandManagerTest, EmptyBatchShowsTheEmptyText) {
    // (An empty batch changes nothing and so never becomes an entry.)
    CommandBatch* batch = pool.Create<CommandBatch>(nullptr, nullptr);
    EXPECT_STREQ(batch->name(), "");
    EXPECT_STREQ(batch->icon(), "");
    EXPECT_TRUE(batch->changesNothing());
    batch->dispose(pool);
}

TEST_F(CommandManagerTest, TenTranslatesOfOneDragMakeOneEntry) {
    Point point;
    manager.OpenMergeSession();
    for (int i = 1; i <= 10; ++i) {
        // One frame of the drag: the command applies its move at once and is queued as applied.
        auto* command = manager.Push<TranslateCommand>(CommandAction::Applied, &point, float(i));
        command->redo();
        manager.Flush();
        EXPECT_EQ(manager.History().Size(), 1);
        EXPECT_EQ(pool.LiveCount(), 1u); // the absorbed command is gone at the end of its flush
    }
    manager.CloseMergeSession();
    manager.Flush();

    ASSERT_EQ(manager.History().Size(), 1);
    EXPECT_FLOAT_EQ(static_cast<TranslateCommand*>(Entry(0))->Offset(), 55.0f);
    EXPECT_FLOAT_EQ(point.x, 55.0f);

    manager.Push<CommandUndo>(CommandAction::Redo, -1);
    manager.Flush();
    EXPECT_FLOAT_EQ(point.x, 0.0f);

    // A closed session's entry takes nothing more, even from the same object.
    manager.Push<CommandRedo>(CommandAction::Redo, -1);
    manager.OpenMergeSession();
    manager.Push<TranslateCommand>(CommandAction::Redo, &point, 1.0f);
    manager.Flush();
    EXPECT_EQ(manager.History().Size(), 2);
}

// Two drags of the same object, each its own merge session, are two entries: the first undo
// takes back only the second drag.
TEST_F(CommandManagerTest, TwoDragsOfOneObjectMakeTwoEntries) {
    Point point;
    for (const float step : {1.0f, 10.0f}) {
        manager.OpenMergeSession();
        for (int frame = 0; frame < 3; ++frame) {
            auto* command = manager.Push<TranslateCommand>(CommandAction::Applied, &point, step);
            command->redo();
            manager.Flush();
        }
        manager.CloseMergeSession();
        manager.Flush();
    }
    ASSERT_EQ(manager.History().Size(), 2);
    EXPECT_FLOAT_EQ(static_cast<TranslateCommand*>(Entry(0))->Offset(), 3.0f);
    EXPECT_FLOAT_EQ(static_cast<TranslateCommand*>(Entry(1))->Offset(), 30.0f);
    EXPECT_FLOAT_EQ(point.x, 33.0f);

    manager.Push<CommandUndo>(CommandAction::Redo, -1);
    manager.Flush();
    EXPECT_FLOAT_EQ(point.x, 3.0f);
    manager.Push<CommandUndo>(CommandAction::Redo, -1);
    manager.Flush();
    EXPECT_FLOAT_EQ(point.x, 0.0f);
}

TEST_F(CommandManagerTest, SessionStartingWithAnotherKindAppendsAndMergesIntoTheNewEntry) {
    Point point;
    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "other");
    manager.Flush();

    manager.OpenMergeSession();
    for (float offset : {1.0f, 2.0f, 3.0f}) {
        manager.Push<TranslateCommand>(CommandAction::Redo, &point, offset);
        manager.Flush();
    }
    manager.CloseMergeSession();
    manager.Flush();

    ASSERT_EQ(manager.History().Size(), 2);
    EXPECT_EQ(EntryName(0), "other");
    EXPECT_FLOAT_EQ(static_cast<TranslateCommand*>(Entry(1))->Offset(), 6.0f);
    EXPECT_FLOAT_EQ(point.x, 6.0f);
}

// Merging folds a newer change into an entry that is already applied. An entry whose own redo
// (or undo) still waits in the same flush must not absorb anything, or that run would apply the
// absorbed change a second time.
TEST_F(CommandManagerTest, MergeIntoAnEntryThatRunsInTheSameFlushStaysExact) {
    Point point;
    manager.OpenMergeSession();
    manager.Push<TranslateCommand>(CommandAction::Redo, &point, 1.0f);
    manager.Push<TranslateCommand>(CommandAction::Redo, &point, 2.0f);
    manager.Flush();
    EXPECT_FLOAT_EQ(point.x, 3.0f);
    manager.Push<TranslateCommand>(CommandAction::Redo, &point, 4.0f); // next frame: merges
    manager.CloseMergeSession();
    manager.Flush();
    EXPECT_FLOAT_EQ(point.x, 7.0f);

    const std::int32_t entries = manager.History().Size();
    for (std::int32_t i = 0; i < entries; ++i) {
        manager.Push<CommandUndo>(CommandAction::Redo, -1);
    }
    manager.Flush();
    EXPECT_FLOAT_EQ(point.x, 0.0f);
    manager.Push<CommandRedo>(CommandAction::Redo, 99);
    manager.Flush();
    EXPECT_FLOAT_EQ(point.x, 7.0f);
}

// An entry appended outside a session carries the stamp of the next session, so the first
// command of that session is offered to it. It must take the command only when both change the
// same object; a drag of another object gets its own entry.
TEST_F(CommandManagerTest, MergeNeverFoldsAnotherObjectIntoAnEntry) {
    struct Case {
        bool sameObject;
        int expectedEntries;
    };
    for (const Case& c : {Case{false, 2}, Case{true, 1}}) {
        SCOPED_TRACE(c.sameObject ? "same object" : "other object");
        CommandPool casePool;
        CommandManager m(casePool, 32);
        Point a;
        Point b;
        Point& dragged = c.sameObject ? a : b;

        auto* single = m.Push<TranslateCommand>(CommandAction::Applied, &a, 5.0f);
        single->redo();
        m.Flush();

        m.OpenMergeSession();
        for (int i = 0; i < 3; ++i) {
            m.Push<TranslateCommand>(CommandAction::Redo, &dragged, 1.0f);
            m.Flush();
        }
        m.CloseMergeSession();
        m.Flush();
        ASSERT_EQ(m.History().Size(), c.expectedEntries);

        // One undo reverts exactly the drag when it has its own entry.
        m.Push<CommandUndo>(CommandAction::Redo, -1);
        m.Flush();
        if (c.sameObject) {
            EXPECT_FLOAT_EQ(a.x, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(a.x, 5.0f);
            EXPECT_FLOAT_EQ(b.x, 0.0f);
        }
    }
}

TEST(MergeTarget, AgreementTable) {
    Point a;
    Point b;
    struct TargetCommand : CommandBase {
        explicit TargetCommand(MergeTarget t) : target(t) {}
        MergeTarget mergeTarget() const override { return target; }
        MergeTarget target;
    };
    struct Case {
        const char* what;
        MergeTarget entry;
        MergeTarget newer;
        bool agree;
    };
    const Case cases[] = {
            {"entry without target (a batch)", {}, {&a}, true},
            {"same object", {&a}, {&a}, true},
            {"other object", {&a}, {&b}, false},
            {"newer names no object", {&a}, {}, false},
            {"same object, other vertex", {&a, 1}, {&a, 2}, false},
            {"same object and vertex", {&a, 1}, {&a, 1}, true},
            {"same object, other edge", {&a, -1, 0}, {&a, -1, 3}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CommandBase::MergeTargetsAgree(TargetCommand(c.entry), TargetCommand(c.newer)),
                  c.agree);
    }
}

/// Runs a callback from its redo (a command that queues or flushes while a flush runs).
class CallbackCommand : public CommandBase {
public:
    explicit CallbackCommand(std::function<void()> onRedo) : mOnRedo(std::move(onRedo)) {}
    bool redo() override {
        mOnRedo();
        return true;
    }
    bool isUndoable() const override { return true; }

private:
    std::function<void()> mOnRedo;
};

TEST_F(CommandManagerTest, CommandsQueuedDuringAFlushWaitForTheNextAndFlushNeverNests) {
    manager.Push<CallbackCommand>(CommandAction::Redo, [this] {
        manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "late");
        manager.Flush(); // ignored: a flush is running
    });
    manager.Flush();
    EXPECT_TRUE(journal.events.empty());
    ASSERT_EQ(manager.Pending().size(), 1u);
    EXPECT_EQ(manager.History().Size(), 1);

    manager.Flush();
    EXPECT_EQ(journal.events, Events{"redo:late"});
    EXPECT_EQ(manager.History().Size(), 2);
}

// An undo request and a new command in one flush: the new command erases the undone entry from
// the redo tail while its undo still waits in the execution list. The entry must stay alive
// until the flush has run it.
TEST_F(CommandManagerTest, EntryDroppedDuringAFlushIsDisposedOnlyAfterItRan) {
    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "a");
    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "b");
    manager.Flush();
    journal.Clear();

    manager.Push<CommandUndo>(CommandAction::Redo, -1);
    manager.Push<RecordingCommand>(CommandAction::Applied, &journal, "c");
    manager.Flush();
    EXPECT_EQ(journal.events, (Events{"undo:b", "dtor:b"}));
    ASSERT_EQ(manager.History().Size(), 2);
    EXPECT_EQ(EntryName(1), "c");
}

TEST_F(CommandManagerTest, ResetInsideAFlushLetsTheFlushFinish) {
    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "old");
    manager.Flush();
    journal.Clear();

    manager.Push<CallbackCommand>(CommandAction::Redo, [this] {
        manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "queued");
        manager.Reset();
    });
    manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "after");
    manager.Flush();
    // The running flush still runs "after"; what the reset dropped (the pending command at
    // once, the history's entries including this flush's) is disposed, the rest when it ends.
    EXPECT_EQ(journal.events, (Events{"dtor:queued", "redo:after", "dtor:old", "dtor:after"}));
    EXPECT_EQ(manager.History().Size(), 0);
    EXPECT_TRUE(manager.Pending().empty());
    EXPECT_EQ(pool.LiveCount(), 0u);
}

// The document's version names each state the history leads to: undo and redo give back the
// version of the state they return to; a new entry, a merge into the current one and a reset
// give a new one; an entry that changes only the editor's state keeps it.
TEST_F(CommandManagerTest, VersionNamesEveryStateOfTheHistory) {
    const auto flush = [this](auto&&... queue) {
        (queue(), ...);
        manager.Flush();
        return manager.Version();
    };
    const auto push = [this](const char* label) {
        return [this, label] {
            manager.Push<RecordingCommand>(CommandAction::Redo, &journal, label);
        };
    };
    const auto undo = [this] { manager.Push<CommandUndo>(CommandAction::Redo, -1); };
    const auto redo = [this] { manager.Push<CommandRedo>(CommandAction::Redo, -1); };

    const std::uint64_t start = manager.Version();
    const std::uint64_t a = flush(push("a"));
    const std::uint64_t b = flush(push("b"));
    EXPECT_NE(a, start);
    EXPECT_NE(b, a);
    EXPECT_EQ(flush(undo), a);
    EXPECT_EQ(flush(undo), start);
    EXPECT_EQ(flush(redo, redo), b);
    // One step back and a new entry: as far from the start as b, but another state.
    flush(undo);
    const std::uint64_t c = flush(push("c"));
    EXPECT_NE(c, b);
    EXPECT_NE(c, a);

    // An entry that changes only the editor keeps the version; so does an edit of nothing.
    class EditorOnly : public RecordingCommand {
    public:
        using RecordingCommand::RecordingCommand;
        bool changesDocument() const override { return false; }
    };
    manager.Push<EditorOnly>(CommandAction::Redo, &journal, "mode");
    manager.Flush();
    EXPECT_EQ(manager.History().Size(), 3);
    EXPECT_EQ(manager.Version(), c);
    EXPECT_EQ(flush([this] {
                  manager.Push<RecordingCommand>(CommandAction::Redo, &journal, "nothing", true,
                                                 false);
              }),
              c);
    EXPECT_EQ(flush(undo), c);

    // A merge into the current entry: a state of its own, and its undo goes back before the
    // entry.
    Point point;
    const std::uint64_t before = manager.Version();
    manager.OpenMergeSession();
    manager.Push<TranslateCommand>(CommandAction::Redo, &point, 1.0f);
    const std::uint64_t first = flush();
    manager.Push<TranslateCommand>(CommandAction::Redo, &point, 1.0f);
    manager.CloseMergeSession();
    const std::uint64_t merged = flush();
    EXPECT_NE(merged, first);
    EXPECT_EQ(flush(undo), before);
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(flush(redo), merged);

    // The oldest entries dropped when the history is full: their states are unreachable, the
    // others keep their versions.
    for (int i = 0; i < 40; ++i) flush(push("more"));
    const std::uint64_t last = manager.Version();
    EXPECT_EQ(flush(undo, redo), last);
    // A reset forgets the path: the document's state is one no entry leads back to.
    manager.Reset();
    EXPECT_NE(manager.Version(), last);
    EXPECT_NE(manager.Version(), start);
}

TEST(CommandSystem, KeyedManagersAreIndependentOfTheMainOne) {
    CommandSystem& system = CommandSystem::Instance();
    CommandManager& main = CommandManager::Get();
    EXPECT_EQ(&main, &system.MainManager());
    EXPECT_EQ(&CommandManager::GetAlias(), &main);

    CommandManager& fsm = system.GetManager("VisualFSM");
    const std::string sameCharacters = "VisualFSM";
    EXPECT_EQ(&system.GetManager(sameCharacters), &fsm);
    EXPECT_NE(&fsm, &main);
    EXPECT_NE(&system.GetManager("Other"), &fsm);
    EXPECT_EQ(&fsm.Pool(), &main.Pool());

    Journal journal;
    main.Push<RecordingCommand>(CommandAction::Redo, &journal, "main");
    main.Flush();
    fsm.Push<RecordingCommand>(CommandAction::Redo, &journal, "fsm");
    fsm.Flush();
    const std::int32_t mainSize = main.History().Size();
    EXPECT_EQ(fsm.History().Size(), 1);

    // Resetting the editor's own manager leaves the main history and its commands usable.
    fsm.Reset();
    EXPECT_EQ(fsm.History().Size(), 0);
    EXPECT_EQ(main.History().Size(), mainSize);
    EXPECT_TRUE(main.Pool().IsLive(main.History().CommandAt(mainSize - 1)));
    journal.Clear();
    RequestUndo();
    main.Flush();
    EXPECT_EQ(journal.events, Events{"undo:main"});
    RequestRedo();
    main.Flush();
    EXPECT_EQ(journal.events, (Events{"undo:main", "redo:main"}));
    main.Reset();
}

} // namespace
} // namespace Tarn::Studio
