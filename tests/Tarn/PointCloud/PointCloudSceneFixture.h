#pragma once

#include "Tarn/Scene/Camera.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/PointCloud/PointCloud.h"
#include "Tarn/Scene/SceneVisitor.h"
#include "Tarn/Scene/Screen.h"

#include <math/mat3.h>

#include <gtest/gtest.h>

#include <memory>

namespace PointCloudTest {

// A context on Filament's no-op backend with one 200 x 200 screen (a 90-degree view) and a scene
// visitor that runs a node's per-frame update for that screen.
class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override {
        mContext = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        mScreen = new Tarn::Screen(*mContext, nullptr);
        mScreen->setViewport(0, 0, 200, 200);
        mScreen->getCamera()->setProjection(0, -0.1, 0.1, -0.1, 0.1, 0.1, 1000.0);
        mVisitor = std::make_unique<Tarn::SceneVisitor>(*mContext);
    }
    void TearDown() override {
        mVisitor.reset();
        mContext.reset();
    }

    // Puts the camera at a point looking along -z (up +y).
    void cameraAt(const filament::math::double3& position) {
        mScreen->getCamera()->setModelMatrix(
                filament::math::mat4(filament::math::mat3(1.0), position));
    }

    // One frame: the visitor's pass for the screen, then the node's update.
    void frame(Tarn::PointCloud& node) {
        mContext->commitTransforms();
        mVisitor->begin(*mScreen);
        node.update(0.016f, *mVisitor);
    }

    std::unique_ptr<Tarn::Context> mContext;
    Tarn::Screen* mScreen = nullptr;
    std::unique_ptr<Tarn::SceneVisitor> mVisitor;
};

} // namespace PointCloudTest
