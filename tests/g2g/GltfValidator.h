#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace g2g::test {

/// What the Khronos glTF validator said about one file.
struct GltfValidation {
    bool skipped = false; ///< node is not installed
    bool passed = false;  ///< no error and no warning
    std::string output;   ///< the validator's lines (counts, then every error and warning)
};

/// Runs the validator (installed by scripts/setup, run with node) on a GLB file.
GltfValidation RunGltfValidator(const std::filesystem::path& file);

/// A fresh path in a temporary folder of this test process for a GLB a test writes.
std::filesystem::path NewGlbPath(const std::string& name);

} // namespace g2g::test

/// Every GLB a test writes goes through this: 0 errors and 0 warnings, or the test fails; the test
/// is skipped with a message only when node is absent.
#define EXPECT_GLTF_VALID(file)                                                                    \
    do {                                                                                           \
        const ::g2g::test::GltfValidation validation_ = ::g2g::test::RunGltfValidator(file);       \
        if (validation_.skipped) {                                                                 \
            GTEST_SKIP() << validation_.output;                                                    \
        }                                                                                          \
        EXPECT_TRUE(validation_.passed) << validation_.output;                                     \
    } while (false)
