#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/// A path as UTF-8 text, as the export messages and logs give it.
std::string Utf8Text(const std::filesystem::path& path);

/**
 * The toast that ends an export: "Exported" naming the files written (the folder once, then the
 * file names), or "Nothing Exported" with the reason when no file was written.
 */
void NotifyExportEnd(const std::vector<std::filesystem::path>& written, const std::string& whyNone);

} // namespace Tarn::Studio::IntegrationUI
