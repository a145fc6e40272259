/*
 * Loads and saves the Dear ImGui layout and the editor preference, each under a path that one
 * shared check builds. A load has to come before the matching save, because it sets the path the
 * save writes to. The per-frame call collects the preference's changed flags and limits how often
 * they lead to a write, while the layout is written only when SaveINI is called.
 */
#include "Tarn/Studio/IntegrationUI/App/SettingsFiles.h"

#include <cerrno>
#include <filesystem>

#include <sys/stat.h>

#include <imgui.h>

#include "Tarn/Core/FileHelpers.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

constexpr std::size_t kPathLimit = 511;

// stat follows links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// Folder + name as plain texts; empty when either is empty, the folder is missing or the
/// joined path would be cut at 511 bytes.
std::string JoinSettingsPath(const std::string& name, const std::string& folder) {
    if (name.empty() || folder.empty() || !IsFolder(folder)) {
        return {};
    }
    // No separator is added, so the folder must end with one: "/tmp/" and "a.ini" give
    // "/tmp/a.ini", but "/tmp" would give "/tmpa.ini".
    std::string path = folder + name;
    if (path.size() > kPathLimit) {
        Logger::Instance().Log(LogLevel::Fatal, "GlobalContext -> settings path too long : {}",
                               path);
        return {};
    }
    return path;
}

} // namespace

SettingsFiles::SettingsFiles() = default;
SettingsFiles::~SettingsFiles() = default;

bool SettingsFiles::LoadINI(const std::string& name, const std::string& folder) {
    const std::string path = JoinSettingsPath(name, folder);
    if (path.empty()) {
        return false;
    }
    // Kept even when there is no Dear ImGui context or the file cannot be read, so that a later
    // SaveINI knows where to write; the load still returns true then.
    mLayoutFilePath = path;
    if (ImGui::GetCurrentContext() != nullptr) {
        std::string text;
        if (ReadWholeFile(path, text, false)) {
            ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
        }
        // Dear ImGui must not write the file on its own (through a link or to /tmp).
        ImGui::GetIO().IniFilename = nullptr;
    }
    Logger::Instance().Log(LogLevel::Debug, "GlobalContext::LoadINI() -> successfully load {}",
                           path);
    return true;
}

bool SettingsFiles::SaveINI() {
    if (mLayoutFilePath.empty() || ImGui::GetCurrentContext() == nullptr) {
        return false;
    }
    std::size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    return WriteFileAtomically(mLayoutFilePath, std::string_view(text, size), 0600);
}

bool SettingsFiles::LoadPreference(const std::string& name, const std::string& folder) {
    const std::string path = JoinSettingsPath(name, folder);
    if (path.empty()) {
        return false;
    }
    mPreference = std::make_unique<Preference>();
    mPreferenceFilePath = path;
    struct stat info {};
    // lstat looks at the entry itself, so a link whose target is gone does not count as missing
    // and goes on to deserialize. Only an absent entry gets the defaults written.
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
        return SavePreference();
    }
    if (!mPreference->deserialize(path)) {
        // A damaged file leaves the defaults in force; the next save writes them.
        *mPreference = Preference();
        return false;
    }
    Logger::Instance().Log(LogLevel::Debug,
                           "GlobalContext::LoadPreference() -> successfully load {}", path);
    return true;
}

bool SettingsFiles::SavePreference() {
    if (mPreference == nullptr || mPreferenceFilePath.empty()) {
        return false;
    }
    const std::string folder = std::filesystem::path(mPreferenceFilePath).parent_path().string();
    if (!IsFolder(folder)) {
        return false;
    }
    if (!mPreference->serialize(mPreferenceFilePath)) {
        return false;
    }
    Logger::Instance().Log(LogLevel::Debug,
                           "GlobalContext::SavePreference() -> successfully save {}",
                           mPreferenceFilePath);
    return true;
}

bool SettingsFiles::SavePreferenceWhenDue(std::chrono::steady_clock::time_point now) {
    if (mPreference == nullptr) {
        return false;
    }
    bool changed = mPreference->changed;
    for (const Preference::ScreenEntry& entry : mPreference->screens) {
        changed = changed || entry.changed;
    }
    // A change seen too early stays pending, even if its flag is lowered before the next call: one
    // noted 0.4 s after a write goes out with the first call at 1 s or later.
    mPreferencePending = mPreferencePending || changed;
    if (!mPreferencePending || now - mPreferenceSavedAt < std::chrono::seconds(1)) {
        return false;
    }
    mPreferencePending = false;
    // The second counts from the attempt, not from a success, so a failing write is not repeated
    // every frame either.
    mPreferenceSavedAt = now;
    return SavePreference();
}

void SettingsFiles::Reset() {
    mPreference.reset();
    mLayoutFilePath.clear();
    mPreferenceFilePath.clear();
    mPreferencePending = false;
    mPreferenceSavedAt = {};
}

} // namespace Tarn::Studio::IntegrationUI
