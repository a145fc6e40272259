#pragma once

// What the point-cloud harnesses share: a cloud made by the context's factory from a path, then a
// few frames of its update with the camera looking at it, for the readers that read as they draw
// (grid sections, Potree hierarchy chunks and nodes).

#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"

#include <math/mat3.h>
#include <math/mat4.h>

#include <cmath>
#include <string>

namespace TarnFuzz {

inline void ShowPointCloud(const std::string& path) {
    static Tarn::Context context(nullptr, Tarn::Context::BACKEND_NOOP);
    static Tarn::Screen* screen = [] {
        auto* made = new Tarn::Screen(context, nullptr); // registered with the context
        made->setViewport(0, 0, 200, 200);
        made->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1.0e7);
        return made;
    }();
    static Tarn::SceneVisitor visitor(context);
    if (Tarn::PointCloud* cloud = context.createPointCloud(path)) {
        // Looking along -z at the cloud's middle from beyond its box, everything in the clip
        // range, a budget of a million points.
        const auto& info = cloud->info;
        const double reach = std::isfinite(info.radius) ? info.radius : 1.0;
        filament::math::double3 eye(info.center.x, info.center.y,
                                    info.center.z + 2.0 * reach + 1.0);
        if (!(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z))) {
            eye = {0.0, 0.0, 10.0};
        }
        screen->getCamera()->setModelMatrix(filament::math::mat4(filament::math::mat3(1.0), eye));
        cloud->parameters.clipRangeY = {-1.0e30f, 1.0e30f};
        cloud->loadSettings.pointBudget = 1u << 20;
        for (int frame = 0; frame < 4; ++frame) {
            context.commitTransforms();
            visitor.begin(*screen);
            cloud->update(0.016f, visitor);
        }
        context.destroy(cloud);
    }
    context.flushAndWait(); // the engine's commands go through at each input, as frames send them
}

} // namespace TarnFuzz
