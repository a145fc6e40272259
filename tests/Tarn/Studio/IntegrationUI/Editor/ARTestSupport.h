#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace Tarn::Studio::IntegrationUI::Testing {

/// The "AppendixARProject" element of a saved project file's "appendices" (the test fails
/// when there is none).
nlohmann::ordered_json ARAppendixOf(const std::filesystem::path& file);

} // namespace Tarn::Studio::IntegrationUI::Testing
