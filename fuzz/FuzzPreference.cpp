// The preference file as start-up reads it (the settings, the recent projects, the stored
// session), then written back as at exit.

#include "FuzzSupport.h"

#include "Tarn/Studio/IntegrationUI/App/Preference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TarnFuzz::Quiet();
    const std::string path = TarnFuzz::WriteInput(data, size, "input.preference");
    Tarn::Studio::IntegrationUI::Preference preference;
    preference.deserialize(path);
    preference.AddRecentProject(
            std::string(reinterpret_cast<const char*>(data), size < 64 ? size : 64));
    preference.serialize(TarnFuzz::Folder() + "/written.preference");
    return 0;
}
