#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

namespace Tarn::Studio::IntegrationUI {

class Project;
class Stage;

/**
 * Brings the stages of a project file into an open project without replacing it: as new
 * objects (mode Append) or over the objects that carry the same UUIDs (mode Upsert). Only the
 * plan content of a stage is taken: the items of its Shape, Symbol and Route layers; its other
 * layers arrive empty when new and keep their own items when read over. Appendices of the
 * stage, its layers and the kept items are not imported.
 *
 * A new stage joins the selection's current stage group (else the root) once, through a
 * "Stage/StageGroup - Add" history entry. Main thread only.
 */
class StageImport {
public:
    StageImport();
    ~StageImport();
    StageImport(const StageImport&) = delete;
    StageImport& operator=(const StageImport&) = delete;

    /// Reads and parses the project file; false (logged) when it cannot be read or parsed.
    bool load(const std::filesystem::path& path);
    /// Takes a parsed project file (tests, callers that read it already).
    void setDocument(const nlohmann::json& document);

    /// The number of elements of "stages" when it is an array, else 0.
    std::size_t StageCount() const;
    /// Imports element `index` of "stages" with the import filter; the document is unchanged
    /// afterwards. Null (logged) when the stage could not be read.
    Stage* ImportStage(std::size_t index, Project* project, ResolveMode mode);
    /// Reads element `index` of "stages" as it stands into the project.
    Stage* InflateStage(std::size_t index, Project* project, ResolveMode mode);

    const nlohmann::json& Document() const { return *mDocument; }
    Provider& GetProvider() { return mProvider; }

private:
    std::unique_ptr<nlohmann::json> mDocument;
    Provider mProvider;
    std::string mPath;
};

/**
 * The import of a project file: every stage of the file into the project, in order. After an
 * Upsert the command history is emptied (objects were read over in place without commands).
 * Returns the number of stages imported; -1 when the file could not be read.
 */
int ImportProjectStages(const std::filesystem::path& path, Project* project, ResolveMode mode);

/**
 * Makes a new stage of the project from a built-in stage preset (`GetStagePresets`), with new
 * ids and UUIDs, as one history entry: "Stage/StageGroup - Add" under the root stage group when
 * that is the current group, else a batch of that add and a "Stage/StageGroup - Move" to the end
 * of the current group. Null for an unknown name; null with "Loader::Deserialize() -> invalid
 * format" when the preset cannot be read (nothing is left behind).
 */
Stage* AddPresetStage(std::string_view presetName, Project* project);

} // namespace Tarn::Studio::IntegrationUI
