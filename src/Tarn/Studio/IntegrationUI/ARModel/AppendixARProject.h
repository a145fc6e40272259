#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

class DocumentableBinding;
class IndicatorConfigAR;
class PathFinderConfigAR;
class POIConfigAR;
class POIStyleAR;
class RoutePreview;

/**
 * The AR settings of a project: the global indicator, path-finder and POI configurations, the
 * POI style, the navigation app's "misc" settings and the remote path finder, saved as one
 * element of the project's "appendices". In the file the element also lists every
 * configuration of the project; the state machines travel in its "fsm" member but live in the
 * state-machine editor window.
 *
 * The configuration pointers name document objects of the owner project (not owned); code that
 * follows one checks it is alive first. The POI style is a document object of the project too;
 * reading the appendix always leaves one (an immutable "POIStyle (Default)" when the file has
 * none).
 *
 * The appendix owns the project's route preview with its two route clients; the remote client
 * holds the remote path finder's address and tolerance.
 */
class AppendixARProject final : public Appendix {
public:
    /// `misc` starts as a clone of the registered misc prototype (none without one).
    AppendixARProject();
    ~AppendixARProject() override;

    TARN_DOCUMENT_TYPE(AppendixARProject)
    TypeFactoryBase* typeFactory() const override;

    /// Refreshes the route preview with the host project.
    void update() override;
    /// The AR appendix of the project, or null (also for a null project).
    static AppendixARProject* Of(const Project* project);
    /**
     * Gives a project without an AR appendix the built-in default one: one immutable default
     * configuration of each kind under fixed UUIDs, selected as the project's own, and the
     * default POI style. A project with one keeps it. A failure is logged as
     * "Loader::Deserialize() -> invalid format".
     */
    static void GiveDefault(Project* project);
    /// The project the appendix belongs to, or null.
    Project* HostProject() const;

    /// The global indicator configuration when it is alive and valid, else null.
    IndicatorConfigAR* GlobalIndicatorConfig() const;
    /// The global POI configuration when it is alive and valid, else null.
    POIConfigAR* GlobalPOIConfig() const;
    /// The global path-finder configuration when it is alive and valid, else null.
    PathFinderConfigAR* GlobalPathFinderConfig() const;

    IndicatorConfigAR* indicatorConfig = nullptr;   // not owned; null = none
    POIConfigAR* poiConfig = nullptr;               // not owned; null = none
    PathFinderConfigAR* pathFinderConfig = nullptr; // not owned; null = none
    POIStyleAR* poiStyle = nullptr;                 // not owned; set by every read
    std::unique_ptr<DocumentableBinding> misc;
    bool miscWindowOpen = false;
    std::unique_ptr<RoutePreview> routing;
    /// An "fsm" value the state-machine editor refused (or read with no editor installed, see
    /// StateMachineStore): kept and written back unchanged while the editor holds no machines
    /// of its own, so the file's machines survive a save.
    std::unique_ptr<nlohmann::json> rejectedFSM;
};

/// The key of the misc settings' prototype in ConfigurationPrototypes (no objects are made).
struct AppendixARProjectMisc {};

class AppendixARProjectTypeFactory final
    : public KindTypeFactory<AppendixARProjectTypeFactory, AppendixARProject> {
public:
    static constexpr const char* kName = "AppendixARProject";
};

} // namespace Tarn::Studio::IntegrationUI
