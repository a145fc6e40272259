#pragma once

#include "Tarn/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace PointCloudTest {

// Collects log lines while it lives, then puts a console logger back.
class CaptureLogger : public Tarn::Logger {
public:
    std::vector<std::string> lines;
    void Write(const char* line) override { lines.emplace_back(line); }
};

struct LogCapture {
    CaptureLogger* logger = new CaptureLogger();
    LogCapture() { Tarn::Logger::Install(logger); }
    ~LogCapture() { Tarn::Logger::Install(new Tarn::Logger()); }
    bool contains(const std::string& text) const {
        for (const auto& line : logger->lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    // The text of every line, one per line, for failure messages.
    std::string all() const {
        std::string text;
        for (const auto& line : logger->lines) text += line + "\n";
        return text;
    }
};

// A folder of its own for the files one test writes; removed with everything in it.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        path = std::filesystem::temp_directory_path() /
               ("tessary-pointcloud-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = path / name;
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return file.string();
    }
};

inline std::string Fixture(const std::string& name) {
    return std::string(TESSARY_TEST_DATA_DIR) + "/pointcloud/" + name;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace PointCloudTest
