#pragma once

#include <memory>

#include <math/vec3.h>

#include "Tarn/Studio/CommandBase.h"

namespace Tarn::Coord {
struct CRS;
class Transformer;
} // namespace Tarn::Coord

namespace Tarn::Studio::IntegrationUI {

class Project;

/**
 * "Convert Coordinate Reference System" of a whole project: redo moves the project to the new
 * system and origin, undo back to the old ones.
 *
 * With the convert-items flag every item of every stage passes its coordinates through the
 * conversion, except graph edges (they follow their nodes) and POIs linked to a geometry that is
 * alive and present (they follow that geometry). Item axes are x east, y up, z south: the plan
 * point (x, -z) is converted and heights are kept. With both systems known the conversion runs
 * through a transformer the command owns; otherwise items move by the origin difference in x
 * and z. The project's system and origin are then set in both places it keeps them, and its
 * pending-change flag is cleared.
 */
class CommandProjectConvertCRS : public CommandBase {
public:
    CommandProjectConvertCRS(Project* project, const Coord::CRS* oldCrs, const Coord::CRS* newCrs,
                             const filament::math::double3& oldOrigin,
                             const filament::math::double3& newOrigin, bool convertItems);
    ~CommandProjectConvertCRS() override;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override { return Execute(false); }
    bool undo() override { return Execute(true); }
    bool isUndoable() const override { return true; }

    const Coord::Transformer* GetTransformer() const { return mTransformer.get(); }

private:
    bool Execute(bool inverse);

    Project* mProject;                               // not owned
    std::unique_ptr<Coord::Transformer> mTransformer; // null unless both systems are known
    const Coord::CRS* mOldCrs;                        // catalog entries, not owned
    const Coord::CRS* mNewCrs;
    filament::math::double3 mOldOrigin;
    filament::math::double3 mNewOrigin;
    bool mConvertItems;
};

} // namespace Tarn::Studio::IntegrationUI
