#pragma once

#include "Tarn/Plan/Delegator.h"

namespace Tarn::Plan {

/// The default plan delegator: keeps the channels consistent from frame to frame, claims no
/// pick and draws nothing.
class DelegatorImpl : public Delegator {
public:
    using Delegator::Delegator;

    void updateState() override;
    void finishFrame() override;
    /// Forgets every pick of the four channels (their objects are still alive: the project
    /// calls this before it destroys them) and the frame's flags.
    void reset() override;
    void prepare(const std::vector<PlanView>&) override {}
    bool claimPick(PickContext*, const filament::math::mat4*, float*) override { return false; }
    void drawView(const PlanView&) override {}
    uint32_t stateHash(uint32_t seed) const override;
};

} // namespace Tarn::Plan
