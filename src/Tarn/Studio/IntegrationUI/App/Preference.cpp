/*
 * Converts the editor's settings to and from a JSON object and reads and writes that object as a
 * file. Most settings are rows in three tables that pair a key with a member, and both directions
 * walk the same tables; the screens, the recent projects and the stored session are handled by
 * hand. Loading is tolerant: each value is checked by itself, and a bad one is logged and skipped
 * while the others still apply. The path overloads add only parsing, text dumping and file access
 * around the JSON overloads. The recent project list is kept free of duplicates and within its
 * limit.
 */
#include "Tarn/Studio/IntegrationUI/App/Preference.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "Tarn/Core/Logger.h"
#include "Tarn/Core/FileHelpers.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/JsonText.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

using nlohmann::json;

// Keys of the preference file.
constexpr const char* kScreens = "screens";
// These five keys belong to each object inside the screens array, not to the top level of the
// file.
constexpr const char* kSkyboxColor = "skybox.color";
constexpr const char* kGridLineColor = "grid.line.color";
constexpr const char* kGridVisible = "grid.visible";
constexpr const char* kShadowEnable = "shadow.enable";
constexpr const char* kPostProcessingEnable = "postprocessing.enable";

/// A key of the file and the setting it holds.
template <class T> struct SettingKey {
    const char* key;
    // A pointer to member, so one loop can reach a different setting of the same type for each
    // row.
    T Preference::*field;
};

// A row added here is both saved and loaded. Changing a key's text makes existing files lose that
// setting without a warning, because a key that is not found simply leaves the current value.
constexpr SettingKey<bool> kBoolKeys[] = {
        {"layer.visible.object", &Preference::objectLayersVisible},
        {"layer.visible.reference", &Preference::referenceLayersVisible},
        {"layer.visible.shape", &Preference::shapeLayersVisible},
        {"layer.visible.symbol", &Preference::symbolLayersVisible},
        {"layer.visible.route", &Preference::routeLayersVisible},
        {"layer.visible.arrow", &Preference::arrowLayersVisible},
        {"layer.visible.labeling", &Preference::labelingLayersVisible},
        {"plan.joint.link.show", &Preference::jointLinksShown},
        {"antialiasing.fxaa.enable", &Preference::fxaa},
        {"view.top.north.up", &Preference::topViewsNorthUp},
        {"plan.snap.enable", &Preference::snapping},
};

constexpr SettingKey<float> kFloatKeys[] = {
        {"plan.shape.fill.alpha", &Preference::shapeFillAlpha},
        {"plan.label.font.size", &Preference::labelFontSize},
        {"plan.stage.off.alpha", &Preference::offStageAlpha},
        {"plan.snap.tolerance", &Preference::snapTolerance},
        {"plan.snap.grid.spacing", &Preference::snapGridSpacing},
};

constexpr SettingKey<std::int32_t> kIntKeys[] = {
        {"plan.label.mode", &Preference::labelMode},
        {"antialiasing.msaa.samples", &Preference::msaaSamples},
        {"locale.type", &Preference::locale},
        {"tile.cache.limit.mb", &Preference::tileCacheLimitMiB},
        {"plan.snap.targets", &Preference::snapTargets},
};

/// A number or a boolean (0 or 1), as double; false for anything else.
bool NumberOf(const json& value, double& out) {
    // The JSON library does not count booleans as numbers, so they need their own branch.
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1.0 : 0.0;
        return true;
    }
    if (value.is_number()) {
        out = value.get<double>();
        return true;
    }
    return false;
}

bool IntOf(const json& value, std::int32_t& out) {
    double number = 0.0;
    // The limits lie one beyond the int32 range because the cast truncates: 2147483647.9 still
    // fits as 2147483647, while 2147483648 is refused. The negated test also refuses NaN, for
    // which both comparisons are false. Out-of-range values must not reach the cast, whose result
    // would be undefined.
    if (!NumberOf(value, number) || !(number > -2147483649.0 && number < 2147483648.0)) {
        return false;
    }
    out = static_cast<std::int32_t>(number); // truncates: 2.7 reads 2
    return true;
}

bool ColorOf(const json& value, filament::math::float4& out) {
    if (!value.is_array() || value.size() != 4) {
        return false;
    }
    // Collected in a local first, so an array whose third element is a text leaves the caller's
    // colour untouched.
    filament::math::float4 color;
    for (std::size_t i = 0; i < 4; ++i) {
        double number = 0.0;
        if (!NumberOf(value[i], number)) {
            return false;
        }
        color[i] = static_cast<float>(number);
    }
    out = color;
    return true;
}

json ColorJson(const filament::math::float4& color) {
    json array = json::array();
    for (std::size_t i = 0; i < 4; ++i) {
        array.push_back(static_cast<double>(color[i]));
    }
    return array;
}

void LogInvalid(const char* key) {
    Logger::Instance().Log(LogLevel::Warning, "Preference::deserialize() -> invalid value : {}",
                           key);
}

} // namespace

Preference::Preference() {
    // The list must hold kScreenCount entries from the start, since loading assigns to them by
    // index and does not add any.
    for (std::size_t i = 0; i < kScreenCount; ++i) {
        screens.push_back(DefaultScreen(i));
    }
}

// Only index 1 has colours of its own, a dark grey background with a lighter, translucent grid;
// the other indices keep the initial values of ScreenEntry.
Preference::ScreenEntry Preference::DefaultScreen(std::size_t index) {
    ScreenEntry entry;
    if (index == 1) {
        entry.skyboxColor = {0.25f, 0.25f, 0.25f, 1.0f};
        entry.gridLineColor = {0.375f, 0.375f, 0.375f, 0.375f};
    }
    return entry;
}

bool Preference::serialize(json& value) const {
    value = json::object();
    json list = json::array();
    for (const ScreenEntry& entry : screens) {
        // Each inner pair starts with a text, so the JSON library turns the list into an object
        // and not into nested arrays. The entry's changed flag is run-time state and is not
        // written.
        list.push_back({{kSkyboxColor, ColorJson(entry.skyboxColor)},
                        {kGridLineColor, ColorJson(entry.gridLineColor)},
                        {kGridVisible, entry.gridVisible},
                        {kShadowEnable, entry.shadows},
                        {kPostProcessingEnable, entry.postProcessing}});
    }
    value[kScreens] = std::move(list);
    for (const auto& key : kBoolKeys) {
        value[key.key] = this->*key.field;
    }
    for (const auto& key : kFloatKeys) {
        value[key.key] = static_cast<double>(this->*key.field);
    }
    for (const auto& key : kIntKeys) {
        value[key.key] = this->*key.field;
    }
    value["recent.projects"] = recentProjects;
    // The loading code looks this key up by the same literal, so both places must change together.
    value["c"] = storedSession;
    return true;
}

// A false result does not mean that nothing was loaded: apart from a value that is no object at
// all, the valid settings have been applied by then. Keys that are absent keep their current
// values and do not count as invalid.
bool Preference::deserialize(const json& value) {
    if (!value.is_object()) {
        Logger::Instance().Log(LogLevel::Warning, "Preference::deserialize() -> not an object");
        return false;
    }
    bool valid = true;
    if (auto it = value.find(kScreens); it != value.end()) {
        if (!it->is_array()) {
            LogInvalid(kScreens);
            valid = false;
        } else {
            // Always the four views: a file with fewer keeps the defaults of the rest, extra
            // entries have no view to go to.
            for (std::size_t i = 0; i < kScreenCount && i < it->size(); ++i) {
                const json& element = (*it)[i];
                // Starting from index 0 is enough for each view, because the colours in which
                // index 1 differs are required below. A flag absent from the file gets the
                // ScreenEntry default, not the view's present value.
                ScreenEntry entry = DefaultScreen(0);
                bool ok = element.is_object();
                if (ok) {
                    auto sky = element.find(kSkyboxColor);
                    auto grid = element.find(kGridLineColor);
                    // Both colours must be present and well formed. If the second fails, the first
                    // may already be in the local entry, but that entry is dropped as a whole.
                    ok = sky != element.end() && grid != element.end() &&
                         ColorOf(*sky, entry.skyboxColor) && ColorOf(*grid, entry.gridLineColor);
                    for (const auto& [key, field] :
                         {std::pair{kGridVisible, &ScreenEntry::gridVisible},
                          std::pair{kShadowEnable, &ScreenEntry::shadows},
                          std::pair{kPostProcessingEnable, &ScreenEntry::postProcessing}}) {
                        // Once something has failed, the remaining flags are no longer read. Flags
                        // must be real booleans: 1 rejects the whole entry, although colour
                        // components accept true and false as numbers.
                        if (auto flag = element.find(key); ok && flag != element.end()) {
                            ok = flag->is_boolean();
                            if (ok) entry.*field = flag->get<bool>();
                        }
                    }
                }
                if (!ok) {
                    LogInvalid(kScreens);
                    valid = false;
                    // The view keeps the values it had, and the loop goes on with the next one.
                    continue;
                }
                // Set even when the loaded values equal the old ones, as no comparison is made.
                entry.changed = true;
                screens[i] = entry;
            }
        }
    }
    for (const auto& key : kBoolKeys) {
        if (auto it = value.find(key.key); it != value.end()) {
            // Strict, unlike the number tables: a 1 here is invalid, whereas a true in the float
            // table reads as 1.0.
            if (it->is_boolean()) {
                this->*key.field = it->get<bool>();
            } else {
                LogInvalid(key.key);
                valid = false;
            }
        }
    }
    for (const auto& key : kFloatKeys) {
        if (auto it = value.find(key.key); it != value.end()) {
            double number = 0.0;
            if (NumberOf(*it, number)) {
                this->*key.field = static_cast<float>(number);
            } else {
                LogInvalid(key.key);
                valid = false;
            }
        }
    }
    for (const auto& key : kIntKeys) {
        if (auto it = value.find(key.key); it != value.end()) {
            // The setting can be passed directly because IntOf writes to it only on success.
            if (!IntOf(*it, this->*key.field)) {
                LogInvalid(key.key);
                valid = false;
            }
        }
    }
    if (auto it = value.find("recent.projects"); it != value.end()) {
        // A single element that is not a text rejects the whole list, and the current one stays.
        // An empty array passes the test and empties the list.
        const bool texts = it->is_array() && std::all_of(it->begin(), it->end(), [](const json& e) {
                               return e.is_string();
                           });
        if (texts) {
            recentProjects.clear();
            for (const json& element : *it) {
                const std::string& path = element.get_ref<const std::string&>();
                // The first occurrence keeps its place and later ones are dropped, so A, B, A
                // loads as A, B. Repeats therefore take no room from the limit, and paths beyond
                // it are ignored.
                if (recentProjects.size() < kRecentProjectLimit &&
                    std::find(recentProjects.begin(), recentProjects.end(), path) ==
                            recentProjects.end()) {
                    recentProjects.push_back(path);
                }
            }
        } else {
            LogInvalid("recent.projects");
            valid = false;
        }
    }
    if (auto it = value.find("c"); it != value.end()) {
        if (it->is_string()) {
            storedSession = it->get<std::string>();
        } else {
            LogInvalid("c");
            valid = false;
        }
    }
    // Raised even if some values were refused, since others may have been applied.
    changed = true;
    return valid;
}

// The JSON overload's result is not checked because it returns true on its one path. Texts with
// broken encoding do not stop the save; the replacements are only logged.
bool Preference::serialize(const std::string& path) const {
    json value;
    serialize(value);
    std::string replaced;
    const std::string text = DumpJsonText(value, 4, &replaced);
    if (!replaced.empty()) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Preference::serialize() -> texts that are not UTF-8 are written "
                               "with replacement characters : {} ({})",
                               path, replaced);
    }
    std::string reason;
    // Mode 0600 lets only the owning user read and write the file, which holds project paths and
    // the stored session.
    if (!WriteFileAtomically(path, text, 0600, &reason)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "Preference::serialize() -> cannot write file to path : {} ({})",
                               path, reason);
        return false;
    }
    return true;
}

bool Preference::deserialize(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text, false)) {
        Logger::Instance().Log(LogLevel::Fatal,
                               "Preference::deserialize() -> file does not exists : {}", path);
        return false;
    }
    // The last argument turns off exceptions, so malformed text comes back as a discarded value,
    // tested next. Nothing has been assigned at that point, and the current settings stay whole.
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        Logger::Instance().Log(LogLevel::Fatal, "Preference::deserialize() -> invalid format : {}",
                               path);
        return false;
    }
    return deserialize(value);
}

void Preference::AddRecentProject(const std::string& path) {
    // The file keeps the list as JSON texts, which a path in another encoding is not.
    if (!IsUtf8Text(path)) {
        Logger::Instance().Log(LogLevel::Warning,
                               "Preference::AddRecentProject() -> a path that is not UTF-8 is not "
                               "kept among the recent projects : {}",
                               path);
        return;
    }
    // Removing the path first makes a repeated one move to the front instead of appearing twice:
    // adding C to A, B, C gives C, A, B.
    RemoveRecentProject(path);
    recentProjects.insert(recentProjects.begin(), path);
    if (recentProjects.size() > kRecentProjectLimit) {
        // The newest path is at the front, so cutting the end drops the one used longest ago.
        recentProjects.resize(kRecentProjectLimit);
    }
    changed = true;
}

void Preference::RemoveRecentProject(const std::string& path) {
    // A path that is not in the list leaves the changed flag alone.
    if (std::erase(recentProjects, path) != 0) changed = true;
}

} // namespace Tarn::Studio::IntegrationUI
