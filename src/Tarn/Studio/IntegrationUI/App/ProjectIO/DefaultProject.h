#pragma once

#include <string_view>

namespace Tarn::Studio::IntegrationUI {

class Loader;
class Project;

/**
 * Creates the built-in default project ("Indoor Template": one stage with thirteen empty
 * layers) and makes it current, as an opened file without a path: the working directory
 * becomes the executable's folder, the title "New Project", the recent list stays. Its locale
 * configuration then enables only the user's language: the preference's "locale.type" when it
 * is 0-9, else the system locale's (see LocaleIndexFromName). Returns the new project (null only
 * when the built-in template cannot be read).
 */
Project* CreateDefaultProject();

/// Parses the built-in template into the loader's value; true.
bool ParseBuiltinProjectTemplate(Loader& loader);

/// The index (0-9) of the first of "en_US", "ko_KR", "zh_CN", "zh_TW", "ja_JP", "fr_FR",
/// "de_DE", "it_IT", "pt_BR", "es_ES" found inside the name; 0 when none is.
int LocaleIndexFromName(std::string_view name);

/// The start-up step and the "New Project" action: runs CreateDefaultProject.
void CreateDefaultProjectCallback();

} // namespace Tarn::Studio::IntegrationUI
