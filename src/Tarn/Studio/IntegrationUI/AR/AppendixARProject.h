#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "Tarn/Studio/IntegrationUI/Document/Appendix.h"
#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"

namespace Tarn::Studio::IntegrationUI {

/**
 * The AR settings of a project: the global indicator, path-finder and POI configurations, the
 * configuration lists, the POI style, the navigation app's "misc" settings and the remote path
 * finder, saved as one element of the project's "appendices". The state machines travel in its
 * "fsm" member but live in the state-machine editor window.
 *
 * The configuration members ("indicatorConfig", the three lists, "poiStyle", "misc") are kept as
 * the JSON they were read as and written back unchanged, so no setting is lost.
 */
class AppendixARProject final : public Appendix {
public:
    AppendixARProject();
    ~AppendixARProject() override;

    TARN_DOCUMENT_TYPE(AppendixARProject)
    TypeFactoryBase* typeFactory() const override;

    /// The global indicator configuration (the element of "indicatorConfigs" that
    /// "indicatorConfig" names): the built-in template's defaults with the stored members over
    /// them. False (body untouched) when none is selected or the selection names none.
    bool globalIndicatorBody(nlohmann::ordered_json& body) const;

    std::string remoteUrl;
    double remoteTolerance = 0.0;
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
