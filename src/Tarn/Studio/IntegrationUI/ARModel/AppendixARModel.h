#pragma once

#include <string>

#include "Tarn/Core/UUID.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ObjectConfigAR.h"
#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The AR data of a model item: its class id in the navigation app, its object behaviour and
 * the state machine that drives it (all-zero UUID: none). Attached to every model item by the
 * AR expansion. Pending bits (second state word): 0x10 the class id was edited, 0x100 the state
 * machine was chosen.
 */
class AppendixARModel final : public Appendix {
public:
    static constexpr std::uint32_t kPendingClassId = 0x10;
    static constexpr std::uint32_t kPendingStateMachine = 0x100;

    AppendixARModel();

    TARN_DOCUMENT_TYPE(AppendixARModel)
    TypeFactoryBase* typeFactory() const override;
    /// Takes notice of a changed or removed custom range.
    void update() override;
    /// While a custom range is set: its item may change or go.
    bool watchesOthers() const override { return objectConfig.customRange.record != nullptr; }
    /// The custom range of a selected model item, in every view that shows the item.
    void drawOverlay(double time, SceneVisitor& visitor) override;
    void drawViewOverlay(DrawList& canvas) override;

    std::string classId;
    ObjectConfigAR objectConfig;
    UUID fsm;
};

/// Its factory copies the class id, the object configuration and the state machine.
class AppendixARModelTypeFactory final
    : public KindTypeFactory<AppendixARModelTypeFactory, AppendixARModel> {
public:
    static constexpr const char* kName = "AppendixARModel";
    Appendix* cloneAppendix(const Appendix& source) const override;
};

} // namespace Tarn::Studio::IntegrationUI
