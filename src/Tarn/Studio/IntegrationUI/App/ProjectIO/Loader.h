#pragma once

#include <filesystem>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/ProjectFile/KeptPropertiesOrder.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Provider.h"

namespace Tarn::Studio::IntegrationUI {

class Project;
class Stage;

/**
 * Opens a project file: parses it (`load`, or `Parse` for text from memory) and builds the new
 * current project from it (`InflateProject`). Callers make one loader per load, as a local
 * object.
 *
 * A file is read whole into a new project before anything of the open project is touched: a
 * missing, unparsable or malformed file leaves the current project, the history, the working
 * directory and the recent list as they were, and the call reports failure.
 *
 * Main thread only.
 */
class Loader {
public:
    explicit Loader(int version = 1, int format = 0);
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    /**
     * Stores the path, reads the file and parses it. False, with "Loader::load() -> file does
     * not exists : {}", when it cannot be read; false, with "Loader::Deserialize() -> invalid
     * format" and "Loader::load() -> invalid format : {}", when it is not one JSON value (a
     * syntax error, trailing text, invalid UTF-8).
     */
    bool load(const std::filesystem::path& path);
    /// Parses text from memory (no path); false with the invalid-format lines.
    bool Parse(std::string_view text);

    /**
     * Reads the parsed document into a new project and, on success, makes it current: the
     * previous project is disposed, the working directory becomes the file's folder (the
     * executable's without a path), the project is normalised, the history emptied, the
     * expansions told, the title set, the first stage focused at the next layout phase and the
     * path put on the recent list. On a read failure ("Loader::Deserialize() -> invalid format",
     * "Loader::InflateProject() -> invalid format : {}") the new project is destroyed, nothing
     * else changes and null is returned.
     */
    Project* InflateProject();

    /// A new stage of the project from a built-in stage preset (AddPresetStage).
    static Stage* Deserialize(std::string_view presetName, Project* project);

    /// Why the last load or inflation failed, in words fit to show (empty after a success).
    const std::string& Failure() const { return mFailure; }

    nlohmann::json& Value() { return *mValue; }
    Provider& GetProvider() { return mProvider; }
    const std::filesystem::path& GetPath() const { return mPath; }
    int GetVersion() const { return mVersion; }
    int GetFormat() const { return mFormat; }
    /// Items of the last parse whose kind this editor does not know (kept as they are).
    std::size_t UnknownItemCount() const {
        return mKeptOrder != nullptr ? mKeptOrder->unknownItemCount() : 0;
    }

private:
    bool ParseText(std::string_view text);

    std::unique_ptr<nlohmann::json> mValue;
    // The file's order of kept feature properties, which the sorted tree loses.
    std::unique_ptr<KeptPropertiesOrder> mKeptOrder;
    Provider mProvider;
    std::filesystem::path mPath;
    std::string mFailure;
    std::size_t mParsedBytes = 0;
    // The checksum of the bytes `load` read, so the file is not read a second time for it.
    std::uint32_t mChecksum = 0;
    bool mHasChecksum = false;
    int mVersion;
    int mFormat;
};

/**
 * The post-load normalisation: every stage gets a "Map Object" layer (type Object, usage bit 2,
 * immutable, colour 0.75, 0.5, 0.25) after its last Object layer when it has none; layers read
 * without a hint get 0, or the hint of the first keyword their lower-cased name contains (Shape
 * and Symbol layers only, one layer per hint and stage); then the history is emptied.
 */
void NormalizeLoadedProject(Loader& loader, Project* project);

/// The hint a name's keyword gives ("ground" 1 ... "poi" 6), -1 when it holds none. The
/// keywords are tried in this order, so "object block" gives 2.
int HintFromLayerName(std::string_view lowerCaseName);

/// The open-project action: load and inflate; true only when both succeed.
bool OpenProject(const std::string& utf8Path);

/// Runs once after an inflation: requests the focus of the current project's first stage.
void LoadProjectCallback();

} // namespace Tarn::Studio::IntegrationUI
