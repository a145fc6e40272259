#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace Tarn::Studio::IntegrationUI {

/**
 * The version of a project that both authors of a merge start from: the server snapshot it was
 * downloaded from or last uploaded as, with the project file's text as it was then and the
 * checksum of each of its files. It is kept beside the project, in the hidden folder ".tessary"
 * of the project's folder as "<project file name>.base.json", so the project file itself stays
 * as every reader knows it; a project never transferred has none.
 */
struct ProjectBase {
    std::string snapshotId;
    std::string projectText;
    std::map<std::string, std::uint32_t> files; ///< path in the project folder -> checksum

    /// Where the base of a project file is kept.
    static std::filesystem::path fileFor(const std::filesystem::path& projectFile);
    /// Replaces the kept base as a whole (a crash leaves the old one or the new one); false with
    /// the reason in error.
    bool write(const std::filesystem::path& projectFile, std::string& error) const;
    /// Keeps the project file as it now stands as the base of a snapshot with these files.
    static bool record(const std::filesystem::path& projectFile, const std::string& snapshotId,
                       std::map<std::string, std::uint32_t> files, std::string& error);
    /// The kept base; none when there is none or it cannot be read (the reason in error).
    static std::optional<ProjectBase> read(const std::filesystem::path& projectFile,
                                           std::string& error);
};

} // namespace Tarn::Studio::IntegrationUI
