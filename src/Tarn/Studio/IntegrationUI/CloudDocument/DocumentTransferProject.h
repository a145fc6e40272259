#pragma once

#include "Tarn/Studio/IntegrationUI/Cloud/TransferManifest.h"

#include <functional>

namespace Tarn::Studio::IntegrationUI {

class Project;

/// Writes the project's text over its file without announcing it; false when it has no file or
/// the file cannot be written (logged).
bool WriteProjectFileQuietly(Project& project);

/**
 * The transfer calls on a project of the document, which must outlive every transfer given
 * them: its manifest (the ids and file as the project holds them, with the files an upload sends,
 * ProjectTransferList, or the text as the project file would hold it now), the server's ids
 * recorded and saved through `save` (the editor's own save; by default
 * WriteProjectFileQuietly), a merged version brought in as one history entry
 * (ApplyMergedProject), and its live objects selected by uuid.
 */
TransferProject TransferProjectOf(Project& project, std::function<bool(Project&)> save = {});

} // namespace Tarn::Studio::IntegrationUI
