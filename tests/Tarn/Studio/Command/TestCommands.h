#pragma once

// Small commands for the command-core tests: each records what runs on it in a shared journal,
// and a translate-like command moves a point and merges with commands of the same point.

#include "Tarn/Studio/Command/CommandBase.h"

#include <string>
#include <vector>

namespace Tarn::Studio::Testing {

/// What ran, in order: "redo:a", "undo:b", "dtor:c".
struct Journal {
    std::vector<std::string> events;
    void Add(const char* what, const std::string& label) {
        events.push_back(std::string(what) + ":" + label);
    }
    void Clear() { events.clear(); }
};

class RecordingCommand : public CommandBase {
public:
    RecordingCommand(Journal* journal, std::string label, bool undoable = true,
                     bool changesSomething = true)
        : mJournal(journal), mLabel(std::move(label)), mUndoable(undoable),
          mChangesSomething(changesSomething) {}
    ~RecordingCommand() override { mJournal->Add("dtor", mLabel); }

    const char* name() const override { return mLabel.c_str(); }
    const char* icon() const override { return "*"; }
    bool redo() override {
        mJournal->Add("redo", mLabel);
        return true;
    }
    bool undo() override {
        mJournal->Add("undo", mLabel);
        return true;
    }
    bool isUndoable() const override { return mUndoable; }
    bool changesNothing() const override { return !mChangesSomething; }

private:
    Journal* mJournal;
    std::string mLabel;
    bool mUndoable;
    bool mChangesSomething;
};

struct Point {
    float x = 0.0f;
};

/// Moves a point by an offset; merges a newer translate of the same point by adding offsets.
class TranslateCommand : public CommandBase {
public:
    TranslateCommand(Point* point, float offset, Journal* journal = nullptr)
        : mPoint(point), mOffset(offset), mJournal(journal) {}
    ~TranslateCommand() override {
        if (mJournal != nullptr) {
            mJournal->Add("dtor", "translate");
        }
    }

    const char* name() const override { return "Item - Translate"; }
    bool redo() override {
        mPoint->x += mOffset;
        return true;
    }
    bool undo() override {
        mPoint->x -= mOffset;
        return true;
    }
    bool isUndoable() const override { return true; }
    bool changesNothing() const override { return mOffset == 0.0f; }
    MergeTarget mergeTarget() const override { return {mPoint}; }
    bool merge(CommandBase* newer) override {
        auto* other = SameKind<TranslateCommand>(newer);
        if (other == nullptr) {
            return false;
        }
        mOffset += other->mOffset;
        return true;
    }

    float Offset() const { return mOffset; }

private:
    Point* mPoint;
    float mOffset;
    Journal* mJournal;
};

} // namespace Tarn::Studio::Testing
