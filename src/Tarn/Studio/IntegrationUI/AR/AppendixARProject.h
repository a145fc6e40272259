#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

class PathFinderConfigAR;
class RoutePreview;

/**
 * The AR settings of a project: the global indicator, path-finder and POI configurations, the
 * configuration lists, the POI style, the navigation app's "misc" settings and the remote path
 * finder, saved as one element of the project's "appendices". The state machines travel in its
 * "fsm" member but live in the state-machine editor window.
 *
 * The path-finder configurations are document objects of the project ("pathFinderConfigs"
 * lists them in the file, "pathFinderConfig" names the global one). The other configuration
 * members ("indicatorConfig", "poiConfig", their lists, "poiStyle", "misc") are kept as the JSON
 * they were read as and written back unchanged, so no setting is lost.
 *
 * The appendix owns the project's route preview with its two route clients; the remote
 * client holds the remote path finder's address and tolerance.
 */
class AppendixARProject final : public Appendix {
public:
    AppendixARProject();
    ~AppendixARProject() override;

    TARN_DOCUMENT_TYPE(AppendixARProject)
    TypeFactoryBase* typeFactory() const override;

    /// Refreshes the route preview with the host project (once per frame).
    void update() override;
    /// The AR appendix of the project, or null (also for a null project).
    static AppendixARProject* Of(const Project* project);
    /// The project the appendix belongs to, or null.
    Project* HostProject() const;

    /// The global indicator configuration (the element of "indicatorConfigs" that
    /// "indicatorConfig" names): the built-in template's defaults with the stored members over
    /// them. False (body untouched) when none is selected or the selection names none.
    bool globalIndicatorBody(nlohmann::ordered_json& body) const;

    /// The global path-finder configuration (not owned; null: none).
    PathFinderConfigAR* pathFinderConfig = nullptr;
    std::unique_ptr<RoutePreview> routing;
    /// The members of the configurations, in file order ("indicatorConfig" to "misc").
    std::unique_ptr<nlohmann::ordered_json> configurations;
    /// An "fsm" value the state-machine editor refused: kept and written back unchanged while
    /// the editor holds no machines of its own, so the file's machines survive a save.
    std::unique_ptr<nlohmann::json> rejectedFSM;
};

class AppendixARProjectTypeFactory final
    : public KindTypeFactory<AppendixARProjectTypeFactory, AppendixARProject> {
public:
    static constexpr const char* kName = "AppendixARProject";
};

/// Registers the AR project appendix's kind, writer and reader (once; later calls do nothing).
void RegisterAppendixARProject();

} // namespace Tarn::Studio::IntegrationUI
