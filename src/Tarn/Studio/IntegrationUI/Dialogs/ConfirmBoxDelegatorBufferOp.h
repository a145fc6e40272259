#pragma once

#include "Tarn/Core/IconNames.h"
#include "Tarn/Studio/Widgets/ConfirmBoxDelegatorBase.h"
#include "Tarn/Studio/IntegrationUI/Command/ShapeEditOperations.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * "Buffer Operation": the distance, end caps, joins, segment quality, outline and single-sided
 * switches of a buffer of the selected shapes. On confirmation it buffers the current
 * project's selection into the opener's target (`BufferShapes`).
 */
class ConfirmBoxDelegatorBufferOp : public ConfirmBoxDelegatorBase {
public:
    explicit ConfirmBoxDelegatorBufferOp(ShapeOperationTarget target) : target(std::move(target)) {}

    void onRender() override;
    void onClose(int result) override;
    const char* title() override { return "Buffer Operation"; }
    const char* icon() override { return kIconBuffer; }

    ShapeOperationTarget target;
    BufferParameters parameters;
};

} // namespace Tarn::Studio::IntegrationUI
