/*
 * Parses a saved project file with its key order kept and returns the first appendix of the AR
 * type; without one it records a failure and returns null JSON.
 */
#include "ARTestSupport.h"

#include <gtest/gtest.h>

#include "Studio/IntegrationUI/ProjectFile/ProjectFileTestSupport.h"
#include "Studio/IntegrationUI/App/ProjectFileTestFolder.h"

namespace Tarn::Studio::IntegrationUI::Testing {

nlohmann::ordered_json ARAppendixOf(const std::filesystem::path& file) {
    const auto value = nlohmann::ordered_json::parse(ReadBytes(file));
    for (const auto& appendix : value["appendices"]) {
        if (appendix["type"] == "AppendixARProject") return appendix;
    }
    ADD_FAILURE() << "no AR appendix in " << file;
    return {};
}

} // namespace Tarn::Studio::IntegrationUI::Testing
