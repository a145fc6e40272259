#pragma once

#include <cstdint>

namespace Tarn::Studio::IntegrationUI {

class Project;

/**
 * The download list next to a saved project ("<stem>.download.asset"): the project file, the
 * asset files its AR content uses, each followed by the files it names (a model's textures,
 * buffers and material files: AssetCompanionFiles), and the indicator models of the global
 * indicator configuration, each with its CRC-32 checksum and size, for a client to fetch and
 * verify. Every path in it is relative to the project folder and stays inside it; each file is
 * listed once.
 */
class DownloadListSaver {
public:
    /// Rebuilds the list. False when the project has no file, nothing is to be listed (an old
    /// list is then removed) or the list cannot be written.
    static bool Save(Project* project);
    /// The same right after the project file was written, with the checksum of the text written:
    /// the file, of hundreds of megabytes in a large project, is not read again for it.
    static bool Save(Project* project, std::uint32_t projectChecksum);

private:
    static bool Save(Project* project, const std::uint32_t* projectChecksum);
};

} // namespace Tarn::Studio::IntegrationUI
