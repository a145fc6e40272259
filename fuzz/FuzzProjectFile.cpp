// Project files, opened as the editor opens them: read, checked, and made the current project
// only when they are sound.

#include "FuzzSupport.h"

#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Loader.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/ProjectFileSerializers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    static const bool ready = (Tarn::Studio::IntegrationUI::InitializeProjectFile(), true);
    (void)ready;
    Tarn::Studio::IntegrationUI::OpenProject(TarnFuzz::WriteInput(data, size, "input.tsproj"));
    return 0;
}
