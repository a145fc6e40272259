#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

class DocumentableBinding;
class IndicatorConfigAR;
class POIConfigAR;

/**
 * The AR settings of a project: the global indicator, path-finder and POI configurations, the
 * POI style, the navigation app's "misc" settings and the remote path finder, saved as one
 * element of the project's "appendices". In the file the element also lists every
 * configuration of the project; the state machines travel in its "fsm" member but live in the
 * state-machine editor window.
 *
 * The configuration pointers name document objects of the owner project (not owned); code that
 * follows one checks it is alive first. The path-finder configurations and the POI style are
 * kept as the JSON they were read as and written back unchanged.
 */
class AppendixARProject final : public Appendix {
public:
    /// `misc` starts as a clone of the registered misc prototype (none without one).
    AppendixARProject();
    ~AppendixARProject() override;

    TARN_DOCUMENT_TYPE(AppendixARProject)
    TypeFactoryBase* typeFactory() const override;

    /// The global indicator configuration when it is alive and valid, else null.
    IndicatorConfigAR* GlobalIndicatorConfig() const;
    /// The global POI configuration when it is alive and valid, else null.
    POIConfigAR* GlobalPOIConfig() const;

    IndicatorConfigAR* indicatorConfig = nullptr; // not owned; null = none
    POIConfigAR* poiConfig = nullptr;             // not owned; null = none
    /// "pathFinderConfig" (the selected UUID text) and "pathFinderConfigs" as read.
    std::unique_ptr<nlohmann::ordered_json> pathFinderConfig;
    std::unique_ptr<nlohmann::ordered_json> pathFinderConfigs;
    /// "poiStyle" as read (null when none).
    std::unique_ptr<nlohmann::ordered_json> poiStyle;
    std::unique_ptr<DocumentableBinding> misc;
    bool miscWindowOpen = false;
    std::string remoteUrl;
    double remoteTolerance = 0.0;
    /// An "fsm" value the state-machine editor refused: kept and written back unchanged while
    /// the editor holds no machines of its own, so the file's machines survive a save.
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
