/*
 * Undo and redo share one path: Read lays one of two stored JSON records over the object. It
 * points a fresh Provider at the project, picks the container or the registered reader by the
 * object's kind, and then runs the steps the read deferred. The object is marked changed only when
 * all of that succeeds; otherwise the command logs a warning and answers false.
 */
#include "Tarn/Studio/IntegrationUI/ProjectFile/CommandObjectRecordChange.h"

#include <nlohmann/json.hpp>

#include "Tarn/Core/IconNames.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/Command/Localize.h"
#include "Tarn/Studio/IntegrationUI/Command/CommandSteps.h"
#include "Tarn/Studio/IntegrationUI/Document/Identifiable.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/DeserializerBase.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

namespace Tarn::Studio::IntegrationUI {

// Defined here because the header only forward-declares the JSON type; the destructor is defined
// in this file too, since unique_ptr needs the complete struct to delete it.
struct CommandObjectRecordChange::Records {
    nlohmann::json before;
    nlohmann::json after;
};

CommandObjectRecordChange::CommandObjectRecordChange(Project* project, Identifiable* object,
                                                     nlohmann::json before, nlohmann::json after)
    : mProject(project), mObject(object),
      mRecords(std::make_unique<Records>(Records{std::move(before), std::move(after)})) {}

CommandObjectRecordChange::~CommandObjectRecordChange() = default;

const char* CommandObjectRecordChange::name() const { return Localize("Object - Change"); }

const char* CommandObjectRecordChange::icon() const { return kIconFieldEdit; }

bool CommandObjectRecordChange::redo() { return Read(mRecords->after); }

bool CommandObjectRecordChange::undo() { return Read(mRecords->before); }

MergeTarget CommandObjectRecordChange::mergeTarget() const { return {mObject}; }

// Compares the JSON by value, so two records built separately but with equal content count as no
// change.
bool CommandObjectRecordChange::changesNothing() const {
    return mRecords->before == mRecords->after;
}

const nlohmann::json& CommandObjectRecordChange::GetBefore() const { return mRecords->before; }

const nlohmann::json& CommandObjectRecordChange::GetAfter() const { return mRecords->after; }

// The null and destroyed tests come before any use of the object, which the project may have
// dropped since the command was made.
bool CommandObjectRecordChange::Read(const nlohmann::json& record) {
    if (mProject == nullptr || mObject == nullptr || AnyDestroyed(mProject, mObject)) {
        return false;
    }
    // The record names the other objects by UUID: they are the project's own.
    Provider provider;
    provider.Reset(mProject, ResolveMode::Load);
    bool read = false;
    // Containers take their own members only; other kinds use their registered reader. With no
    // reader found, read stays false.
    if (mObject->isProject() || mObject->isStageGroup() || mObject->isStage() ||
        mObject->isLayer()) {
        read = ReadContainerMembers(*mObject, record, &provider);
    } else if (DeserializerBase* reader =
                       FindProjectFileDeserializer(mObject->typeInfo(), 1, kProjectFileFormat)) {
        read = reader->deserialize(mObject, &record, &provider, nullptr);
    }
    // Deferred steps run only after a clean read and are dropped otherwise. They can fail too, so
    // the provider is asked again afterwards.
    read = read && !provider.Failed();
    if (read) {
        provider.RunDeferred();
        read = !provider.Failed();
    } else {
        provider.DropDeferred();
    }
    if (!read) {
        Logger::Instance().Log(LogLevel::Warning,
                               "CommandObjectRecordChange::Read() -> the record of {} does not "
                               "read : {}",
                               mObject->GetName(), provider.Error());
        return false;
    }
    provider.Invalidate(mObject, record);
    mObject->MarkChanged();
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
