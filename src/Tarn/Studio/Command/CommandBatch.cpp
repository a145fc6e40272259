/*
 * Groups commands so that the history undoes and redoes them as one entry. The batch is queued
 * empty, and merge then takes in the commands offered to it. Their ownership bit leaves their
 * disposal to the batch, whose dispose ends them with itself.
 */
#include "Tarn/Studio/Command/CommandBatch.h"

#include "Tarn/Studio/Command/CommandPool.h"

#include <algorithm>

namespace Tarn::Studio {

CommandBatch::CommandBatch(const char* name, const char* icon)
    : mName(name != nullptr ? name : ""), mIcon(icon != nullptr ? icon : "") {}

// The children are not touched here: `dispose` ends them, and a pool sweep ends each by itself.
CommandBatch::~CommandBatch() = default;

const char* CommandBatch::name() const {
    if (!mName.empty()) {
        return mName.c_str();
    }
    return mChildren.empty() ? "" : mChildren.front()->name();
}

const char* CommandBatch::icon() const {
    if (!mIcon.empty()) {
        return mIcon.c_str();
    }
    return mChildren.empty() ? "" : mChildren.front()->icon();
}

bool CommandBatch::redo() {
    for (CommandBase* child : mChildren) {
        child->redo();
    }
    return true;
}

bool CommandBatch::undo() {
    // A later child was applied on top of what earlier ones left, so A, B is undone as B, then A.
    for (auto it = mChildren.rbegin(); it != mChildren.rend(); ++it) {
        (*it)->undo();
    }
    return true;
}

bool CommandBatch::merge(CommandBase* newer) {
    if (newer == nullptr) {
        return false;
    }
    // The submitting flush also lists the adopted command for disposal; with this bit set, the
    // base dispose returns without releasing it.
    newer->flags |= kOwnedByBatch;
    mChildren.push_back(newer);
    return true;
}

bool CommandBatch::isUndoable() const { return true; }

void CommandBatch::submit(CommandExecutionList& execution, CommandProcessedList& processed,
                          CommandHistory& history, std::uint32_t action) {
    // Skips the base test for a change: a batch without children counts as changing nothing and
    // would never become an entry.
    enterHistory(execution, processed, history, action);
}

bool CommandBatch::changesNothing() const {
    return std::all_of(mChildren.begin(), mChildren.end(),
                       [](const CommandBase* child) { return child->changesNothing(); });
}

bool CommandBatch::changesDocument() const {
    return std::any_of(mChildren.begin(), mChildren.end(),
                       [](const CommandBase* child) { return child->changesDocument(); });
}

void CommandBatch::dispose(CommandPool& pool) {
    for (CommandBase* child : mChildren) {
        // Must come first: with the bit still set, the base dispose would leave the child
        // unreleased.
        child->flags &= ~kOwnedByBatch;
        child->dispose(pool);
    }
    mChildren.clear();
    pool.Release(this);
}

} // namespace Tarn::Studio
