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
 * renamed over it), so a failed or interrupted save leaves the previous file whole. The text goes
 * to the temporary file piece by piece as it is written, its checksum computed on the way: the
 * whole text of a large project is never held in memory nor read back. Only a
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

/**
 * Whether the project changed since it was last opened, created or saved. Unchanged, at once,
 * when the command histories are at the version they had then and no edit outside them was made
 * (DirectEdits.h): undoing every edit since the save counts as unchanged, a redo after the save
 * as changed. Otherwise the project text is written and its checksum compared with the saved
 * one, so that edits which cancelled out do not ask; a file opened without a known checksum,
 * or one written by another program, then counts as changed.
 */
bool ProjectChangedSinceSave(Project* project);
/**
 * `ProjectChangedSinceSave`, asked again only when an edit, a save or an open happened since the
 * last call (the answer is kept otherwise): cheap enough for every frame, as the window title's
 * unsaved mark needs it. For a large project (a file over 1 MB, or a text that took over 8 ms
 * to write) no text is written: any edit since the save counts as a change, so that an edit
 * costs its frame what it changed and not the whole project's text.
 */
bool ProjectChangedSinceSaveKept(Project* project);
/// Remembers the project as it is now as its saved state, with the checksum of its present text
/// (after creating a project).
void MarkProjectSaved(Project* project);
/// Remembers the project as it is now as its saved state, with the checksum of its text (after
/// opening a file: the file's own checksum, so that opening costs no second writing pass; 0 when
/// unknown).
void MarkProjectSaved(Project* project, std::uint32_t textChecksum);

} // namespace Tarn::Studio::IntegrationUI
