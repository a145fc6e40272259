#pragma once

#include <gtest/gtest.h>

#include "g2g/ConverterConfig.h"

namespace g2g::test {

/// A fixture whose tests start from the default process-wide settings and leave them so.
class FreshConverterConfig : public ::testing::Test {
protected:
    void SetUp() override { GetConverterConfig() = ConverterConfig(); }
    void TearDown() override { GetConverterConfig() = ConverterConfig(); }
};

} // namespace g2g::test
