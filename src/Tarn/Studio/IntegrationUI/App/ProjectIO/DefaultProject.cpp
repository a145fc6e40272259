/*
 * Builds a ready-to-use project from a template embedded in the program and sets it to one
 * language. The template goes through the same Loader as an opened file, so the new project is
 * already current when the locale is chosen. That choice is then written to the project and to the
 * global LocaleConfig, which have to agree.
 */
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/DefaultProject.h"

#include <cstddef>
#include <span>

#include "Embedded/IndoorTemplate.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/Document/LocaleConfig.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/App/PlatformHelpers.h"
#include "Tarn/Studio/IntegrationUI/App/Preference.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Loader.h"
#include "Tarn/Studio/IntegrationUI/App/ProjectIO/Saver.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Serializer.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

// The position in this list is the locale index used in LocaleConfig::flags and in the preference,
// so the order must not change.
constexpr const char* kLocaleCodes[LocaleConfig::kLocaleCount] = {
        "en_US", "ko_KR", "zh_CN", "zh_TW", "ja_JP", "fr_FR", "de_DE", "it_IT", "pt_BR", "es_ES"};

} // namespace

bool ParseBuiltinProjectTemplate(Loader& loader) {
    const std::span<const std::byte> bytes = Embedded::IndoorTemplate();
    return loader.Parse(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

int LocaleIndexFromName(std::string_view name) {
    for (int i = 0; i < LocaleConfig::kLocaleCount; ++i) {
        // A substring match, so "ko_KR.UTF-8" gives 1; it is case-sensitive and needs the
        // underscore, so "ko-KR" falls through to 0.
        if (name.find(kLocaleCodes[i]) != std::string_view::npos) {
            return i;
        }
    }
    return 0;
}

Project* CreateDefaultProject() {
    Loader loader(kFileFormatVersion, kProjectFileFormat);
    if (!ParseBuiltinProjectTemplate(loader)) {
        return nullptr;
    }
    Project* project = loader.InflateProject();
    if (project == nullptr) {
        return nullptr;
    }
    int index = -1;
    if (const Preference* preference = GlobalContext::Instance().GetPreference()) {
        index = preference->locale;
    }
    // A setting outside the ten locales has no flag to enable: the system's locale decides.
    if (index < 0 || index >= LocaleConfig::kLocaleCount) {
        index = LocaleIndexFromName(GetCurrentLocaleName());
    }
    LocaleConfig locale;
    // With index 4, primary is 4 and flags[4] is the one flag set.
    locale.primary = index;
    locale.flags.fill(0);
    locale.flags[static_cast<std::size_t>(index)] = 1;
    project->locale = locale;
    LocaleConfig::Current() = locale;
    // InflateProject marked the project saved before the locale was replaced, so it is marked
    // again with the final state.
    MarkProjectSaved(project);
    return project;
}

void CreateDefaultProjectCallback() { CreateDefaultProject(); }

} // namespace Tarn::Studio::IntegrationUI
