#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace Tarn::Studio::IntegrationUI {

class Preference;

/**
 * The two settings files of the editor in the temporary folder: the Dear ImGui layout file and
 * the preference file, with the `Preference` read from it (owned). The `GlobalContext` keeps the
 * one instance and offers its operations under the names LoadINI, SaveINI, LoadPreference and
 * SavePreference. Main thread only.
 */
class SettingsFiles {
public:
    SettingsFiles();
    SettingsFiles(const SettingsFiles&) = delete;
    SettingsFiles& operator=(const SettingsFiles&) = delete;
    ~SettingsFiles();

    /// The preference (null before LoadPreference).
    Preference* GetPreference() const { return mPreference.get(); }

    /// Remembers the layout file path (folder + name) and loads Dear ImGui's settings from it
    /// when a Dear ImGui context is current. False for an empty name or folder, a folder that
    /// does not exist or a path that does not fit 511 bytes.
    bool LoadINI(const std::string& name, const std::string& folder);
    /// Writes Dear ImGui's settings atomically (mode 0600) to the layout file path.
    bool SaveINI();
    /**
     * Creates a new Preference with the defaults, remembers the path and reads the file; a
     * missing file is written with the defaults. False for an invalid name or folder (no
     * Preference then) and when the file cannot be read or written (defaults kept).
     */
    bool LoadPreference(const std::string& name, const std::string& folder);
    bool SavePreference();
    /**
     * Called once per frame before the changes are applied: notes a raised changed flag of the
     * Preference and writes the file when one is noted, at most once a second (a dragged slider
     * changes the settings every frame; its last value is written when the second is over). So
     * the recent list, the locale and the view settings survive a crash. True when it wrote.
     */
    bool SavePreferenceWhenDue(std::chrono::steady_clock::time_point now);
    const std::string& GetLayoutFilePath() const { return mLayoutFilePath; }
    const std::string& GetPreferenceFilePath() const { return mPreferenceFilePath; }
    /// Forgets the preference and both file paths (for tests and a restart of the shell).
    void Reset();

private:
    std::unique_ptr<Preference> mPreference;
    std::string mLayoutFilePath;
    std::string mPreferenceFilePath;
    bool mPreferencePending = false;
    std::chrono::steady_clock::time_point mPreferenceSavedAt{};
};

} // namespace Tarn::Studio::IntegrationUI
