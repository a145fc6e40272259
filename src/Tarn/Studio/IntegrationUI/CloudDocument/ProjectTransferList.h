#pragma once

#include "Tarn/Studio/IntegrationUI/Cloud/TransferManifest.h"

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
    /// The files and left-behind files of a manifest for the project as it is on the disk now
    /// (nothing else of the manifest is filled); empty for a project without a file.
    static TransferManifest Build(const Project& project);
};

} // namespace Tarn::Studio::IntegrationUI
