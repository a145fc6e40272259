#pragma once

#include "Tarn/Plan/StateHandler.h"

namespace Tarn {
struct InputSnapshot;
}

namespace Tarn::Studio::IntegrationUI {

class DocumentContext;

/**
 * The editor's keyboard and request state of the plan view: the interaction mode and the held
 * keys (Shift, Ctrl, Alt, Space) turned into the booleans the plan delegator reads. Keys are read
 * from the engine context's input snapshot, or from `input` when it is set.
 */
class PlanStateHandler : public Plan::StateHandler {
public:
    /// The Space key's scan code.
    static constexpr int kSpaceKey = 44;

    PlanStateHandler(Plan::Plan& plan, DocumentContext& document);

    /// Fills the booleans below from the mode and the keys, once per frame.
    void update() override;
    /// While the mode is not navigation and Space is held, the plan takes no pointer event (the
    /// camera keeps it).
    bool isPickBlocked(PickContext* event, const filament::math::mat4* targetBounds,
                       float* distance) override;
    bool isShiftHeld() override;
    bool isCtrlHeld() override;
    bool isAltHeld() override;
    /// Space held in navigation: the rectangle selection.
    bool isSpaceHeld() override;
    /// Space held, in any mode.
    bool isSpaceKeyDown() const;

    DocumentContext* document;            ///< not owned
    const InputSnapshot* input = nullptr; ///< not owned; null reads the engine context's

    bool navigation = false;
    bool shapeDrawing = false;
    bool rectangleDrawing = false;
    bool ellipseDrawing = false;
    bool graphDrawing = false;
    bool anyDrawing = false;
    bool shapeEditing = false;
    bool poiStamping = false;
    bool guideSwitch = false;
    bool alternateAction = false;
    bool vertexEdit = false;
    bool rectangleSelect = false;
    bool pickBlocked = false;
    bool cancelRequested = false;
    bool confirmRequested = false;

private:
    const InputSnapshot* snapshot() const;
    bool modifier(unsigned mask) const;
};

} // namespace Tarn::Studio::IntegrationUI
