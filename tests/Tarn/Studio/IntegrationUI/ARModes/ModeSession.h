#pragma once

// A plan session for the AR modes: the project with the default AR appendix, seen from above.

#include <cstdint>

#include <gtest/gtest.h>

#include "Studio/IntegrationUI/Plan/PlanTestSession.h"
#include "Tarn/Input/OrbitManipulator.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Scene/Scene.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/ARModel/AppendixARProject.h"
#include "Tarn/Studio/IntegrationUI/ARModel/ARRegistrations.h"
#include "Tarn/Studio/IntegrationUI/ARModel/RoutePreview.h"
#include "Tarn/Studio/IntegrationUI/Plan/InteractionHandler.h"

namespace Tarn::Studio::IntegrationUI::Testing {

/// The plan session's project with the AR appendix, seen from above by an orbit camera so that
/// picks meet the ground plane.
struct ModeSession : PlanTestSession {
    explicit ModeSession(int mode) {
        RegisterARModel();
        AppendixARProject::GiveDefault(project);
        orbit = new OrbitManipulatorY(EngineContext(), screen->getFilamentCamera());
        screen->setManipulator(orbit);
        setMode(mode);
    }
    RoutePreview& routing() { return *AppendixARProject::Of(project)->routing; }
    PickResult pixel(double x, double y) {
        PickResult pick;
        pick.fromScreen(*screen, x, y);
        return pick;
    }
    filament::math::double3 ground(const PickResult& pick) {
        filament::math::double3 point;
        EXPECT_TRUE(PickOnElevationPlane(pick, point));
        return point;
    }
    DrawList* canvas() { return screen->getScene()->getCanvas(); }
    CameraManipulator* orbit = nullptr;
};

/// Whether the handler takes the pick with the event code (its hit test).
inline bool Accepts(InteractionHandler& handler, PickResult& pick, std::uint32_t code) {
    PickContext context;
    context.result = &pick;
    context.eventCode = code;
    float distance = 0.0f;
    return handler.hitTest(&context, nullptr, &distance);
}

} // namespace Tarn::Studio::IntegrationUI::Testing
