#pragma once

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
};

} // namespace Tarn::Studio::IntegrationUI
