/*
 * Supplies the idle-frame throttle with a function that packs view stamps, the UI stamp and the
 * selection size into fixed slots of one array, and sets up that source before registering the
 * skip hook on the engine window.
 */
#include "Tarn/Studio/IntegrationUI/Shell/IdleFrameThrottle.h"

#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/IntegrationUI/Document/Selection.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/Window/Window.h"
#include "Tarn/Window/Window.h"

namespace Tarn::Studio::IntegrationUI {

void InstallIdleFrameThrottle(Window& window) {
    UnchangedFrameSources& sources = GetUnchangedFrameSources();
    sources.studioWindow = &window;
    sources.readValues = [] {
        std::array<int, IdleFrameThrottle::kValueCount> values{};
        GlobalContext& global = GlobalContext::Instance();
        if (Screen* main = global.mainScreen) {
            // When the main screen has no group of its own, the group is taken from the screen it
            // shares with.
            const Screen* root = main->getGroup() != nullptr ? main : main->getShareScreen();
            const std::vector<Screen*>* group = root != nullptr ? root->getGroup() : nullptr;
            // Missing or null views leave their slots at zero, so the later slots keep their
            // positions.
            for (std::size_t i = 0; group != nullptr && i < group->size() && i < 4; ++i) {
                if (const Screen* view = (*group)[i]) values[i] = int(view->getChangeStamp());
            }
        }
        if (global.uiScreen != nullptr) values[4] = int(global.uiScreen->getChangeStamp());
        const Selection* selection = global.GetSelection();
        values[5] = selection != nullptr ? int(selection->Count()) : 0;
        return values;
    };
    if (Tarn::Window* engine = window.getEngineWindow()) engine->registerSkip(SkipUnchangedFrame);
}

} // namespace Tarn::Studio::IntegrationUI
