#pragma once

#include <gtest/gtest.h>

#include "Tarn/Scene/Context.h"
#include "Tarn/Canvas/DrawList.h"

#include <memory>

namespace TarnTest {

/// A context on Filament's no-op backend with one draw list of its own.
class CanvasTestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        mContext = std::make_unique<Tarn::Context>(nullptr, Tarn::Context::BACKEND_NOOP);
        mList = Tarn::DrawList::create(*mContext);
    }
    void TearDown() override {
        mContext->destroy(mList);
        mContext.reset();
    }

    std::unique_ptr<Tarn::Context> mContext;
    Tarn::DrawList* mList = nullptr;
};

} // namespace TarnTest
