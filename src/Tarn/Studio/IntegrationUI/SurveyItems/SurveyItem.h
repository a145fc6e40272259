#pragma once

#include "Tarn/Studio/IntegrationUI/Document/ItemAssetable.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The base of the survey item kinds (point clouds, street views, vector maps), whose files may
 * be HDF5 files: it waits for the first look at such a file before the kind opens it.
 */
class SurveyItem : public ItemAssetable {
protected:
    /**
     * Whether the asset, after a change of its reference (`AwaitAssetFile` with true), may be
     * opened now. An HDF5 file is looked at first in a child process (Format::Hdf5FileCheck);
     * while that runs this answers false, frame after frame, so the frame loop never waits for
     * it. True once, when the file may be opened (its reader then refuses a damaged one with
     * the reason); false for an asset that cannot be shown.
     */
    bool AwaitAssetFile(bool changed);

private:
    bool mAwaitingAssetFile = false;
};

} // namespace Tarn::Studio::IntegrationUI
