#pragma once

#include "Tarn/Studio/IntegrationUI/Command/CommandConvertCRSBase.h"

namespace Tarn::Studio::IntegrationUI {

class Project;

/**
 * "Convert Coordinate Reference System" of a whole project: redo moves the project from the old
 * system and origin to the new ones, undo back.
 *
 * With the convert-items flag every item of every stage passes its coordinates through the
 * conversion (heights kept), except graph edges (they follow their nodes) and POIs linked to a
 * geometry that is alive and present (they follow that geometry). The project's system and
 * origin are then set in both places it keeps them, and its pending-change flag is cleared.
 */
class CommandProjectConvertCRS : public CommandConvertCRSBase {
public:
    CommandProjectConvertCRS(Project* project, const Coord::CRS* oldCrs, const Coord::CRS* newCrs,
                             const filament::math::double3& oldOrigin,
                             const filament::math::double3& newOrigin, bool convertItems);

    /**
     * The origin of system `from` expressed in system `to`, in the form `to` keeps origins in:
     * (east, north) for an authorized system, (longitude, latitude) for a local east-north-up
     * or orthographic one; the height is kept. The origin as it is when either system is
     * unknown, when `to` is a user system (placed by its own definition) or when the point
     * cannot be converted.
     */
    static filament::math::double3
    OriginIn(const Coord::CRS* from, const filament::math::double3& origin, const Coord::CRS* to);

private:
    bool Execute(bool inverse) override;

    Project* mProject; // not owned
    bool mConvertItems;
};

} // namespace Tarn::Studio::IntegrationUI
