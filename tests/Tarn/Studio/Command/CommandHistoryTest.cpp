/*
 * Runs small command sequences through a manager and its history, then checks which entries
 * remain, which were disposed and where the current index stands. Commands are pushed to the
 * manager and take effect by the next Flush, so each expectation on the history follows one. The
 * recording commands write their undo, redo and destructor calls into a shared journal, and
 * comparing that journal with an expected list proves both the order of the calls and that nothing
 * else ran. The last test drives a history directly, without a manager, to check its merge stamps.
 */
#include "Tarn/Studio/Command/CommandHistory.h"

#include "Tarn/Studio/Command/CommandBatch.h"
#include "Tarn/Studio/Command/CommandManager.h"
#include "Tarn/Studio/Command/CommandRedo.h"
#include "Tarn/Studio/Command/CommandUndo.h"

#include "TestCommands.h"

#include <gtest/gtest.h>

namespace Tarn::Studio {
namespace {

using Testing::Journal;
using Testing::RecordingCommand;
using Events = std::vector<std::string>;

// The manager is built on the pool, so the pool has to be declared before it. The history holds at
// most 32 entries, and the tests' counts of 31, 32 and 33 commands depend on that limit.
class CommandHistoryTest : public ::testing::Test {
protected:
    Journal journal; // outlives the pool, whose sweep runs the commands' destructors
    CommandPool pool;
    CommandManager manager{pool, 32};

    // Adds commands named by their number, from first to first + count - 1, so a name tells which
    // entry survived a trim. They are pushed as Applied, which puts them in the history without a
    // redo call.
    void Append(int count, int first = 0) {
        for (int i = first; i < first + count; ++i) {
            manager.Push<RecordingCommand>(CommandAction::Applied, &journal, std::to_string(i));
        }
        manager.Flush();
        // Leaves the journal empty, so that a test sees only the events of the step it checks.
        journal.Clear();
    }
    // Index 0 is the oldest entry still kept, so after a trim the names no longer equal the
    // indices. The index must lie within the history.
    std::string Name(std::int32_t i) { return manager.History().CommandAt(i)->name(); }
};

TEST_F(CommandHistoryTest, RequestsWalkToTheirTargetAndClamp) {
    struct Case {
        const char* what;
        std::int32_t current;
        bool undo;
        // The index that should be current afterwards, or -1 for a single step. An undo from 2 to
        // target 0 therefore undoes entries 2 and 1 and leaves entry 0 applied.
        std::int32_t target;
        Events ran;
        std::int32_t after;
    };
    const Case cases[] = {
            {"undo down to entry 0", 2, true, 0, {"undo:2", "undo:1"}, 0},
            {"undo one step", 2, true, -1, {"undo:2"}, 1},
            {"undo one step from entry 0", 0, true, -1, {"undo:0"}, -1},
            {"undo with nothing applied", -1, true, -1, {}, -1},
            {"undo to the current entry", 1, true, 1, {}, 1},
            {"undo to an undone entry", 1, true, 2, {}, 1},
            {"redo past the end clamps", 0, false, 7, {"redo:1", "redo:2"}, 2},
            {"redo one step", 0, false, -1, {"redo:1"}, 1},
            {"redo from nothing applied", -1, false, 0, {"redo:0"}, 0},
            {"redo with no tail", 2, false, -1, {}, 2},
            {"redo to an applied entry", 2, false, 1, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager.Reset();
        Append(3);
        // Moves only the index and runs no command, so the journal stays empty until the request
        // below.
        manager.History().SetCurrentIndex(c.current);
        if (c.undo) {
            // Requests are commands themselves, pushed with the Redo action so that they run in
            // the Flush. They never become entries, which is why the size stays 3.
            manager.Push<CommandUndo>(CommandAction::Redo, c.target);
        } else {
            manager.Push<CommandRedo>(CommandAction::Redo, c.target);
        }
        manager.Flush();
        EXPECT_EQ(journal.events, c.ran);
        EXPECT_EQ(manager.History().CurrentIndex(), c.after);
        EXPECT_EQ(manager.History().Size(), 3);
        journal.Clear();
    }
}

TEST_F(CommandHistoryTest, TheThirtyThirdEntryDropsTheOldest) {
    Append(32);
    EXPECT_EQ(manager.History().Size(), 32);
    EXPECT_EQ(manager.History().CurrentIndex(), 31);

    manager.Push<RecordingCommand>(CommandAction::Applied, &journal, "32");
    manager.Flush();
    EXPECT_EQ(journal.events, Events{"dtor:0"}); // the dropped entry was disposed
    EXPECT_EQ(manager.History().Size(), 32);
    // The new entry would have index 32, but dropping the oldest moves every entry down by one.
    EXPECT_EQ(manager.History().CurrentIndex(), 31);
    EXPECT_EQ(Name(0), "1");
    EXPECT_EQ(Name(31), "32");
    EXPECT_EQ(pool.LiveCount(), 32u);
}

TEST_F(CommandHistoryTest, AppendErasesTheRedoTail) {
    struct Case {
        const char* what;
        // Single undo steps from entry 3. Two steps leave entry 1 current, so entries 2 and 3 are
        // the tail; four leave -1, and the new command becomes entry 0.
        std::int32_t undoSteps;
        Events disposed;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
            {"two entries undone", 2, {"dtor:2", "dtor:3"}, {"0", "1", "new"}},
            {"every entry undone", 4, {"dtor:0", "dtor:1", "dtor:2", "dtor:3"}, {"new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        manager.Reset();
        Append(4);
        for (int i = 0; i < c.undoSteps; ++i) {
            manager.Push<CommandUndo>(CommandAction::Redo, -1);
        }
        manager.Flush();
        // Drops the undo events, so that only the disposals are compared below.
        journal.Clear();

        manager.Push<RecordingCommand>(CommandAction::Applied, &journal, "new");
        manager.Flush();
        EXPECT_EQ(journal.events, c.disposed);
        // Stops the test on a wrong size, because the loop would otherwise read past the end of
        // the history.
        ASSERT_EQ(manager.History().Size(), static_cast<std::int32_t>(c.kept.size()));
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            EXPECT_EQ(Name(static_cast<std::int32_t>(i)), c.kept[i]);
        }
        EXPECT_EQ(manager.History().CurrentIndex(), manager.History().Size() - 1);
        journal.Clear();
    }
}

TEST_F(CommandHistoryTest, TrimmedBatchReleasesItsChildrenAtOnce) {
    manager.BeginBatch("batch", nullptr);
    manager.Push<RecordingCommand>(CommandAction::Applied, &journal, "child1");
    manager.Push<RecordingCommand>(CommandAction::Applied, &journal, "child2");
    manager.EndBatch();
    manager.Flush();
    // The batch counts as one entry whatever it holds, so 31 more fill the history exactly.
    Append(31, 1);
    EXPECT_EQ(pool.LiveCount(), 34u); // batch, two children, 31 commands

    manager.Push<RecordingCommand>(CommandAction::Applied, &journal, "32");
    manager.Flush();
    EXPECT_EQ(journal.events, (Events{"dtor:child1", "dtor:child2"}));
    // Trimming the batch frees it and its two children, and one command is added: 34 - 3 + 1 = 32.
    EXPECT_EQ(pool.LiveCount(), 32u);
    EXPECT_EQ(Name(0), "1");
}

// An edit that changes nothing (a failed import's empty batch, a tap on a gizmo handle, a drag
// that comes back) becomes no entry and leaves the redo entries and the oldest entry in place;
// an edit that changes something takes the redo entries' place as before.
TEST_F(CommandHistoryTest, AnEditThatChangesNothingKeepsTheHistory) {
    Testing::Point point;
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and get all they touch as
        // parameters.
        void (*edit)(CommandManager&, Journal&, Testing::Point&);
        bool changes;
    };
    const Case cases[] = {
            {"an empty batch",
             [](CommandManager& m, Journal&, Testing::Point&) {
                 m.BeginBatch("import", nullptr);
                 m.EndBatch();
             },
             false},
            {"a batch of edits that change nothing",
             [](CommandManager& m, Journal& j, Testing::Point&) {
                 m.BeginBatch("transform", nullptr);
                 m.Push<RecordingCommand>(CommandAction::Applied, &j, "same", true, false);
                 m.EndBatch();
             },
             false},
            {"an edit that changes nothing",
             [](CommandManager& m, Journal& j, Testing::Point&) {
                 m.Push<RecordingCommand>(CommandAction::Applied, &j, "same", true, false);
             },
             false},
            {"a drag that comes back",
             [](CommandManager& m, Journal&, Testing::Point& p) {
                 // The moves of 2 and -2 add up to nothing only once both are in. The first is
                 // flushed by itself, and still the redo entries and the oldest entry must be
                 // there after the session.
                 m.OpenMergeSession();
                 m.Push<Testing::TranslateCommand>(CommandAction::Redo, &p, 2.0f);
                 m.Flush(); // the drag spans frames
                 m.Push<Testing::TranslateCommand>(CommandAction::Redo, &p, -2.0f);
                 m.CloseMergeSession();
             },
             false},
            {"a batch with an edit",
             [](CommandManager& m, Journal& j, Testing::Point&) {
                 m.BeginBatch("edit", nullptr);
                 m.Push<RecordingCommand>(CommandAction::Applied, &j, "new");
                 m.EndBatch();
             },
             true},
            {"a drag that moves",
             [](CommandManager& m, Journal&, Testing::Point& p) {
                 m.OpenMergeSession();
                 m.Push<Testing::TranslateCommand>(CommandAction::Redo, &p, 2.0f);
                 m.CloseMergeSession();
             },
             true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The full history shows whether the oldest entry is dropped; the other has three entries
        // with the last undone and shows whether the redo entry is lost.
        for (const bool full : {false, true}) {
            SCOPED_TRACE(full ? "a full history" : "a history with a redo entry");
            manager.Reset();
            // A drag in an earlier run may have left the point moved.
            point = {};
            Append(full ? 32 : 3);
            if (!full) {
                manager.Push<CommandUndo>(CommandAction::Redo, -1);
                manager.Flush();
            }
            const std::int32_t size = manager.History().Size();
            const std::int32_t current = manager.History().CurrentIndex();
            c.edit(manager, journal, point);
            manager.Flush();
            if (c.changes) {
                EXPECT_FALSE(manager.CanRedo());
                EXPECT_EQ(manager.History().CurrentIndex(), manager.History().Size() - 1);
                // A change drops entry 0 only when the history was full; otherwise it replaces the
                // undone entry 2.
                EXPECT_EQ(Name(0), full ? "1" : "0");
            } else {
                EXPECT_EQ(point.x, 0.0f);
                EXPECT_EQ(manager.History().Size(), size);
                EXPECT_EQ(manager.History().CurrentIndex(), current);
                EXPECT_EQ(manager.CanRedo(), !full);
                EXPECT_EQ(Name(0), "0");
                EXPECT_EQ(Name(size - 1), std::to_string(size - 1));
                // Undo and redo walk the same entries as before.
                manager.Push<CommandUndo>(CommandAction::Redo, -1);
                manager.Push<CommandRedo>(CommandAction::Redo, -1);
                manager.Flush();
                EXPECT_EQ(manager.History().CurrentIndex(), current);
            }
            journal.Clear();
        }
    }
    // The last run used a full history, so more than 32 live commands would mean that a request, a
    // dropped entry or a merged move was kept.
    EXPECT_EQ(pool.LiveCount(), 32u) << "what the edits left behind is released";
}

TEST(CommandHistory, StampsAdvanceOnlyWhenASessionCloses) {
    Journal journal;
    CommandPool pool;
    CommandHistory history(pool, 4);
    history.CloseMergeSession(); // none open: no change
    EXPECT_EQ(history.MergeStamp(), 0u);
    history.OpenMergeSession();
    EXPECT_TRUE(history.MergeOpen());
    history.CloseMergeSession();
    EXPECT_FALSE(history.MergeOpen());
    EXPECT_EQ(history.MergeStamp(), 1u);

    // The history takes effect at once here, with no Flush, and disposes of the command when
    // cleared.
    history.Append(pool.Create<RecordingCommand>(&journal, "a"));
    // An entry carries the stamp in force when it was appended, here 1 after the one closed
    // session.
    EXPECT_EQ(history.At(0).stamp, 1u);
    history.OpenMergeSession();
    history.Clear(); // leaves the stamp and the flag alone
    EXPECT_EQ(history.CurrentIndex(), -1);
    EXPECT_TRUE(history.MergeOpen());
    EXPECT_EQ(history.MergeStamp(), 1u);
    EXPECT_EQ(journal.events, Events{"dtor:a"});
}

} // namespace
} // namespace Tarn::Studio
