#pragma once

#include "Tarn/Studio/IntegrationUI/Document/ExpansionBase.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The AR expansion, registered as "AR": its item kinds and layer type, the "Stage (Tour)" preset,
 * the AR project appendix of every project read from a file, and the asset download list written
 * beside the project file.
 */
class ExpansionAR final : public ExpansionBase {
public:
    /// Adds the AR kind names (100 to 103), the "Tour" layer type (100) and the stage preset
    /// "Stage (Tour)".
    ExpansionAR();

    TARN_DOCUMENT_TYPE(ExpansionAR)

    /// A project without an AR appendix gets the built-in default one; a missing download list
    /// is written.
    void onProjectInflated(Project* project) override;
    /// Rewrites the download list.
    void onProjectSaved(Project* project) override;
};

/// Registers the AR expansion and its kinds (once; later calls answer the same instance).
ExpansionAR* RegisterExpansionAR();

} // namespace Tarn::Studio::IntegrationUI
