#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

/**
 * What a transfer knows of a project: its file and the ids the server gave it, and when asked
 * for them, every file an upload sends with those it leaves behind, or the project's text. The
 * client works on this alone; the editor makes it from the open project.
 */
struct TransferManifest {
    /// What to work out besides the file and the ids (which are cheap, for every frame): the
    /// files (every file of the project is looked at and read for its checksum), or the text
    /// (the whole project is written).
    enum Depth { Ids, Files, Text };

    struct File {
        std::string path; // relative to the project folder, '/'-separated
        std::uint32_t checksum = 0;
        std::uint64_t size = 0;
    };
    struct LeftBehind {
        std::string name;   // the file as the project or its naming file gives it
        std::string reason; // why it is not sent
    };

    /// The project file; empty while the project has none.
    std::filesystem::path projectFile;
    /// The server's project id (the file's "project"); empty for a project never transferred.
    std::string cloudProject;
    /// The snapshot the project was last transferred as (the file's "snapshot"): the parent of
    /// its next upload.
    std::string cloudSnapshot;
    /// The checksum of the project file as last saved.
    std::uint32_t checksum = 0;

    /// Files only: what an upload sends, in order, the project file first (empty without a
    /// project file), and what it leaves behind.
    std::vector<File> files;
    std::vector<LeftBehind> leftBehind;
    /// Text only: the project's text as its file would hold it now (unsaved changes included);
    /// empty when it cannot be written.
    std::string projectText;

    /// For the author: how many files go, and which stay behind and why (at most `named` of
    /// them by name, then how many more); empty when nothing stays behind.
    std::string describeLeftBehind(std::size_t named = 6) const;
};

/**
 * The project a transfer works on, as calls the editor installs: the client reads it only
 * through its manifest and changes it only through these, so it never sees the document.
 * Main thread only.
 */
struct TransferProject {
    /// The project as it stands now.
    std::function<TransferManifest(TransferManifest::Depth)> manifest;
    /// Records the server's ids in the project and saves it without announcing it; false when
    /// it has no file yet or the file cannot be written (the ids are kept in the project).
    std::function<bool(const std::string& cloudProject, const std::string& cloudSnapshot)>
            saveWithIds;
    /// Brings a merged version of the project in (its project-file value) as one undoable step;
    /// false with the reason when it cannot be.
    std::function<bool(const nlohmann::json& merged, std::string& error)> applyMerged;
    /// Selects the project's objects with these uuids (so that the view shows them); how many.
    std::function<std::size_t(const std::vector<std::string>& uuids)> select;
};

} // namespace Tarn::Studio::IntegrationUI
