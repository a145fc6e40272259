// The GLB export's dialog: its layer entries follow the chosen stage, and only a ticked layer
// lets it confirm, which asks for the file to write.
#include "Studio/IntegrationUI/Dialogs/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Tarn/Studio/IntegrationUI/Document/Layer.h"
#include "Tarn/Studio/IntegrationUI/Document/Stage.h"
#include "Tarn/Studio/IntegrationUI/FileBrowser/FileBrowser.h"
#include "Tarn/Studio/IntegrationUI/GlbExport/ConfirmBoxDelegatorG2G.h"

namespace Tarn::Studio::IntegrationUI {
namespace {

using Testing::DialogProject;

TEST(G2GDialog, EntriesFollowTheStageAndConfirmNeedsATickedLayer) {
    DialogProject p;
    // The three channels cover the parts of the sRGB curve: 0.5 on the power part, 0.02 on the
    // straight part near black, and 1.0 at the end.
    p.alpha[0]->color = {0.5f, 0.02f, 1.0f};
    Layer* hiddenShape = p.AddLayer(p.f.stage, kLayerShape, 3);
    // A shape layer as well, but hidden, so it gets an entry that starts unticked.
    hiddenShape->setHidden(true);
    ConfirmBoxDelegatorG2G dialog;
    EXPECT_FALSE(dialog.isConfirmEnabled()); // no stage yet
    EXPECT_FLOAT_EQ(dialog.settings.depthDiff, 0.001f);
    dialog.chooseStage(p.f.stage);
    ASSERT_EQ(dialog.settings.layers.size(), p.f.stage->layers.size());
    for (std::size_t i = 0; i < p.f.stage->layers.size(); ++i) {
        const Layer* layer = p.f.stage->layers[i];
        EXPECT_EQ(dialog.settings.layers[i].enabled, layer == p.alpha[0]) << layer->displayName();
        EXPECT_EQ(dialog.settings.layers[i].layerIndex, layer->GetIndex());
        EXPECT_EQ(dialog.settings.layers[i].kind, 1);
    }
    // The entry holds the layer's colour converted from sRGB to linear: 0.5 becomes about 0.214,
    // 0.02 about 0.00155, and 1.0 stays 1.0.
    const auto& colour = dialog.settings.layers[0].colour;
    EXPECT_NEAR(colour[0], std::pow((0.5 + 0.055) / 1.055, 2.4), 1e-6);
    EXPECT_NEAR(colour[1], 0.02 / 12.92, 1e-7);
    EXPECT_NEAR(colour[2], 1.0, 1e-6);
    EXPECT_TRUE(dialog.isConfirmEnabled());
    // This was the one ticked entry, so unticking it disables confirming again.
    dialog.settings.layers[0].enabled = false;
    EXPECT_FALSE(dialog.isConfirmEnabled());

    // Cancelling is tested first, because confirming leaves a request pending in the shared file
    // browser and the check for none would then fail.
    dialog.onClose(ConfirmBoxDelegatorBase::Cancelled);
    EXPECT_FALSE(NFD::FileBrowser::Get().pending());
    dialog.onClose(ConfirmBoxDelegatorBase::Confirmed);
    EXPECT_TRUE(NFD::FileBrowser::Get().pending());
    EXPECT_EQ(NFD::FileBrowser::Get().mode, NFD::FileBrowser::SaveFile);
    EXPECT_EQ(NFD::FileBrowser::Get().filter, "glb");
    EXPECT_EQ(NFD::FileBrowser::Get().title, "Export A Stage As 3D Format");
}

} // namespace
} // namespace Tarn::Studio::IntegrationUI
