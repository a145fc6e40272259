#pragma once

#include <filesystem>
#include <string>

#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"

namespace Tarn::Studio::IntegrationUI::Testing {

/**
 * A fresh folder for one test, named after the test, with the working directory and the process
 * locale data restored afterwards; a project left current is disposed and the folder removed.
 */
class FreshFolder {
public:
    explicit FreshFolder(const std::string& prefix = "tarn_");
    ~FreshFolder();
    FreshFolder(const FreshFolder&) = delete;
    FreshFolder& operator=(const FreshFolder&) = delete;
    const std::filesystem::path& Path() const { return mPath; }
    std::filesystem::path operator/(const std::string& name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
    std::filesystem::path mWorkingDirectory;
    LocaleConfig mLocale;
};

/// The bytes of a file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);
/// Writes the bytes to a file (replacing it).
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

} // namespace Tarn::Studio::IntegrationUI::Testing
