/*
 * Ties the global context's settings to the lifetime of one folder object.
 */
#include "ProjectFileTestFolder.h"

#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"

namespace Tarn::Studio::IntegrationUI::Testing {

TestFolder::TestFolder() : FreshFolder("tarn_app_") {
    GlobalContext::Instance().LoadPreference("test.preference", Path().string() + "/");
}

// This body runs before the base destructor, so the reset precedes any cleanup there.
TestFolder::~TestFolder() { GlobalContext::Instance().ResetSettings(); }

} // namespace Tarn::Studio::IntegrationUI::Testing
