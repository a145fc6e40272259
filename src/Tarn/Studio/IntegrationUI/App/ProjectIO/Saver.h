#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace Tarn::Studio::IntegrationUI {

class Project;

/**
 * Writes a project into its project file: the project writer's insertion-ordered JSON, indented
 * by four, UTF-8, line feeds only, no line break after the closing brace.
 *
 * The file is replaced atomically (a temporary file in the same folder, flushed to the disk and
 * renamed over it), so a failed or interrupted save leaves the previous file whole. Only a
 * written file is announced: log line, "Saved" notification, checksum, title, recent list and
 * the expansions' project-saved hook.
 *
 * Callers make a Saver as a local object around the current project. Main thread only.
 */
class Saver {
public:
    explicit Saver(Project* project) : mProject(project) {}

    /**
     * Writes the project to its path. False without a path (silently: the caller offers the
     * save-as dialog) and when the text cannot be made (invalid UTF-8) or written; both log
     * "Saver::Save() -> file cannot be written : {}" and leave the previous file untouched.
     */
    bool Save();
    /**
     * Saves under a new path with its extension made ".tsproj". False, changing nothing, for a
     * folder; false, with the path kept as it was, when the file cannot be written. On success
     * the new path heads the recent-project list.
     */
    bool SaveAs(const std::filesystem::path& path);

    /// The project's file text (as Save writes it). A text of the project that is not UTF-8 is
    /// written with replacement characters, and `replaced` (when given) says where the first
    /// one was; it is left empty otherwise. False, with the reason in `error`, when a writer
    /// fails.
    static bool WriteText(Project& project, std::string& text, std::string* error = nullptr,
                          std::string* replaced = nullptr);

private:
    Project* mProject; // not owned
};

/// The path with its extension replaced by (or given) ".tsproj".
std::filesystem::path WithProjectExtension(std::filesystem::path path);

/// Whether the project's text differs from what was last opened, created or saved.
bool ProjectChangedSinceSave(Project* project);
/// Remembers the project's present text as its saved state (after creating a project).
void MarkProjectSaved(Project* project);
/// Remembers the checksum of a text as the project's saved state (after opening a file: the
/// file's own checksum, so that opening costs no second writing pass).
void MarkProjectSaved(Project* project, std::uint32_t textChecksum);

} // namespace Tarn::Studio::IntegrationUI
