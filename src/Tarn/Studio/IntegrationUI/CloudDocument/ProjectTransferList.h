#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

class Project;

/**
 * The files an upload of a project sends, and those it leaves behind with the reason, worked out
 * before it starts (the upload popup shows what is left behind).
 *
 * Sent, each once, in this order: the project file; the files of its download list (the AR
 * content's assets and indicator models); every other asset file of the project; and the files
 * those name (AssetCompanionFiles: a model's textures, buffers and material files, a Potree
 * folder's files, a shapefile's sidecars). Every path is relative to the project folder.
 * Left behind: a file not found, or one outside the project folder (which the server cannot
 * place beside the project), each with the asset or file that names it.
 *
 * Checksums are the assets' own where they have one, else the CRC-32 of the file, kept while a
 * file keeps its size and time. Main thread only.
 */
class ProjectTransferList {
public:
    struct File {
        std::string path; // relative to the project folder, '/'-separated
        std::uint32_t checksum = 0;
        std::uint64_t size = 0;
    };
    struct LeftBehind {
        std::string name;   // the file as the project or its naming file gives it
        std::string reason; // why it is not sent
    };

    /// The list of the project as it is on the disk now; empty for a project without a file.
    static ProjectTransferList Build(const Project& project);

    /// For the author: how many files go, and which stay behind and why (at most `named` of
    /// them by name, then how many more); empty when nothing stays behind.
    std::string describeLeftBehind(std::size_t named = 6) const;

    std::vector<File> files;
    std::vector<LeftBehind> leftBehind;
};

} // namespace Tarn::Studio::IntegrationUI
