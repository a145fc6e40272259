#pragma once

#include <vector>

#include "Tarn/Studio/IntegrationUI/Document/KindTypeFactory.h"
#include "Tarn/Studio/IntegrationUI/Document/StageGroupable.h"

namespace Tarn::Studio::IntegrationUI {

class Project;
class Stage;

/// A group of stage groups and stages in display order (owned by the project).
class StageGroup : public StageGroupable {
public:
    StageGroup();

    TARN_DOCUMENT_TYPE(StageGroup)
    TARN_DOCUMENT_KIND(StageGroup)

    TypeFactoryBase* typeFactory() const override;
    const char* kindName() const override { return "StageGroup"; }
    /// Own `kHidden`, else the parent group's `isHidden`.
    bool isHidden() const override;
    /// Creates the scene node when missing.
    void initialize() override;
    /**
     * Pending 0x10: records a content change, puts the child groups before the stages (each
     * kind keeping its order), renumbers the children and asks the project to rebuild its flat
     * lists.
     */
    void update() override;

    /**
     * The per-frame tree update from this group: a group that is not enabled or not active is
     * skipped with its subtree; otherwise the group and its appendices update, then each child
     * in order: a group recurses, an enabled and active stage updates with its appendices, then
     * its enabled and active layers, then their enabled and active items.
     */
    void UpdateTree();
    /**
     * The same with what forces visits: `everything` (the structure changed) visits every
     * container and every due item, `assetsChanged` also every asset item, whose update polls
     * its asset. Otherwise only due objects (Statable::RequestVisit) are visited, so a frame's
     * cost follows what changed. A locale change found here visits every POI as well (their
     * label text).
     */
    void UpdateTree(bool everything, bool assetsChanged);
    /// Any child can be focused.
    bool canFocus() const override;
    /// The mean centre of the children that can be focused; zero when none.
    filament::math::double3 worldCenter() const override;
    filament::math::float3 worldCenterF() const override;

    std::vector<StageGroupable*> children; // not owned

private:
    struct Walk {
        bool everything;
        bool localeChanged;
        bool assetsChanged;
        bool All() const { return everything || localeChanged || assetsChanged; }
    };
    void UpdateTree(const Walk& walk);
    static void UpdateItems(Layer& layer, const Walk& walk);

    std::int32_t mTreeLocale = -1; // the primary locale at the last tree update from here
};

class StageGroupTypeFactory final : public KindTypeFactory<StageGroupTypeFactory, StageGroup> {
public:
    static constexpr const char* kName = "StageGroup";
};

/// The stages of the project's stage-group tree, in display order (the project's flat stage
/// list may still hold a stage that a merge or removal took out of the tree); dead and
/// undone stages and groups are left out.
std::vector<Stage*> StagesInTree(const Project* project);

} // namespace Tarn::Studio::IntegrationUI
