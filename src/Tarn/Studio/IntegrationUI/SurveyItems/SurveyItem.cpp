/*
 * Holds back the opening of a survey file until its check has an answer, with one flag that
 * carries the wait from frame to frame.
 */
#include "Tarn/Studio/IntegrationUI/SurveyItems/SurveyItem.h"

#include "Tarn/Format/Hdf5FileCheck.h"
#include "Tarn/Studio/IntegrationUI/Document/Asset.h"

namespace Tarn::Studio::IntegrationUI {

bool SurveyItem::AwaitAssetFile(bool changed) {
    if (changed) mAwaitingAssetFile = true;
    if (!mAwaitingAssetFile) return false;
    if (!IsAssetUsable()) {
        mAwaitingAssetFile = false;
        return false;
    }
    const std::string path = assetReference.asset->path.string();
    if (Format::Hdf5FileCheck::request(path) == Format::Hdf5FileCheck::Verdict::Pending) {
        RequestVisit(); // asked again at the next frame
        return false;
    }
    // Any verdict other than Pending ends the wait, an unfavourable one included.
    mAwaitingAssetFile = false;
    return true;
}

} // namespace Tarn::Studio::IntegrationUI
