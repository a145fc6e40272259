/*
 * Gives one test an empty temporary folder and puts process-wide state back afterwards. The
 * constructor records locale and working directory before the test can change them; the destructor
 * restores both and disposes the current project before the folder goes. The two byte helpers work
 * in binary mode, so tests compare files exactly.
 */
#include "FreshFolder.h"

#include <fstream>
#include <iterator>

#include <unistd.h>

#include <gtest/gtest.h>

#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"

namespace Tarn::Studio::IntegrationUI::Testing {

namespace fs = std::filesystem;

FreshFolder::FreshFolder(const std::string& prefix) : mLocale(LocaleConfig::Current()) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
        // Parameterized tests have '/' in their names, which would otherwise make nested folders.
        if (c == '/') {
            c = '_';
        }
    }
    mPath = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(mPath);
    fs::create_directories(mPath);
    mWorkingDirectory = fs::current_path();
}

FreshFolder::~FreshFolder() {
    fs::current_path(mWorkingDirectory);
    LocaleConfig::Current() = mLocale;
    if (Project* project = DocumentContext::Instance().GetCurrentProject()) {
        Project::Dispose(project);
    }
    // Failure is stored in the error_code rather than thrown from the destructor.
    std::error_code ec;
    fs::remove_all(mPath, ec);
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace Tarn::Studio::IntegrationUI::Testing
