#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Project;

/**
 * "Object - Change": reads a document object's record as the project file stores it over the
 * object (redo the record after, undo the record before), the way a merge changes an object that
 * either author edited. A project, stage group, stage or layer takes its own members only: what
 * it lists stays, the merge adds, removes and orders those with commands of their own. The
 * object is marked wholly changed, so its update shows what the record changed.
 *
 * The two records live outside the pool slot.
 */
class CommandObjectRecordChange : public CommandBase {
public:
    CommandObjectRecordChange(Project* project, Identifiable* object, nlohmann::json before,
                              nlohmann::json after);
    ~CommandObjectRecordChange() override;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }
    MergeTarget mergeTarget() const override;
    bool changesNothing() const override;

    const nlohmann::json& GetBefore() const;
    const nlohmann::json& GetAfter() const;

private:
    bool Read(const nlohmann::json& record);

    Project* mProject;     // not owned
    Identifiable* mObject; // not owned: the project owns it
    struct Records;
    std::unique_ptr<Records> mRecords;
};

} // namespace Tarn::Studio::IntegrationUI
