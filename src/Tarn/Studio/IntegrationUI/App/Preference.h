#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <math/vec4.h>
#include <nlohmann/json_fwd.hpp>

namespace Tarn::Studio::IntegrationUI {

/**
 * The user's settings: the live record that menus, tool bars and shortcuts change during a run
 * and that the editor frame applies once per frame (the changed flags), and the preference file
 * it is read from at start-up and written to at exit.
 *
 * The file is one JSON object whose members stand in ascending key order, indented by four;
 * floats are written as the single-precision value widened to double. Unknown keys are ignored.
 *
 * Main thread only.
 */
class Preference {
public:
    /// The settings of one of the four views.
    struct ScreenEntry {
        filament::math::float4 skyboxColor{0.125f, 0.125f, 0.125f, 1.0f};
        filament::math::float4 gridLineColor{0.2f, 0.2f, 0.2f, 0.2f};
        bool gridVisible = true;
        /// Models cast shadows onto the shadow plane in this view.
        bool shadows = true;
        /// The view renders through Filament's post-processing (tone mapping, anti-aliasing), as
        /// a new view does.
        bool postProcessing = true;
        bool changed = true;
    };

    static constexpr std::size_t kScreenCount = 4;
    static constexpr std::size_t kRecentProjectLimit = 5;

    Preference();

    std::vector<ScreenEntry> screens;
    bool objectLayersVisible = true;
    bool referenceLayersVisible = true;
    bool shapeLayersVisible = true;
    bool symbolLayersVisible = true;
    bool routeLayersVisible = true;
    bool arrowLayersVisible = true;
    bool labelingLayersVisible = true;
    float shapeFillAlpha = 0.1f;
    /// The top views keep north up, their yaw no longer following the perspective view's.
    bool topViewsNorthUp = false;
    std::int32_t labelMode = 0;
    float labelFontSize = 10.0f;
    bool jointLinksShown = true;
    float offStageAlpha = 0.5f;
    bool fxaa = false;
    std::int32_t msaaSamples = 1;
    std::int32_t locale = -1;
    /// Snapping while drawing and editing shapes: on or off, within how many pixels of the
    /// pointer, to which targets (the bits of Tarn::Plan::SnapTarget: vertices 1, edges 2,
    /// midpoints 4, grid 8, POIs and route nodes 16, perpendicular feet 32), and the spacing of
    /// the grid it snaps to in metres.
    bool snapping = true;
    float snapTolerance = 8.0f;
    std::int32_t snapTargets = 0x37;
    float snapGridSpacing = 1.0f;
    /// Size limit of the tile cache on disk in MiB; 0 keeps every tile.
    std::int32_t tileCacheLimitMiB = 512;
    std::function<void(int)> localeCallback;
    std::vector<std::string> recentProjects;
    std::string storedSession;
    bool changed = true;

    /// The defaults of a view: views 0, 2 and 3 dark grey, view 1 lighter.
    static ScreenEntry DefaultScreen(std::size_t index);

    /// Fills the object with every stored key.
    bool serialize(nlohmann::json& value) const;
    /**
     * Reads the keys present. A known key holding a JSON type the rules do not allow (a boolean
     * key takes a boolean; a number key a number or a boolean; colours arrays of four numbers or
     * booleans; "recent.projects" texts; "c" a text) leaves its setting unchanged and makes the
     * answer false; the other keys are read all the same. The screens are always four after
     * reading: missing entries keep their defaults, extra ones are dropped.
     */
    bool deserialize(const nlohmann::json& value);
    /// Writes the file (atomically, mode 0600); false with a fatal-level line when it cannot.
    bool serialize(const std::string& path) const;
    /**
     * Reads the file. A missing or unopenable file logs "Preference::deserialize() -> file does
     * not exists : {}"; a file that is not JSON logs "Preference::deserialize() -> invalid
     * format : {}"; both return false and leave the settings as they were.
     */
    bool deserialize(const std::string& path);

    /// Puts the path first, without duplicates, keeping at most five entries.
    void AddRecentProject(const std::string& path);
    /// Removes every entry equal to the path.
    void RemoveRecentProject(const std::string& path);
};

} // namespace Tarn::Studio::IntegrationUI
