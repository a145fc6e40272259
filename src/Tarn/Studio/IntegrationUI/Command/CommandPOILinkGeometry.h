#pragma once

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Studio::IntegrationUI {

class GeometryItem;
class POIItem;

/**
 * "POI - Link Geometry" (or "POI - Unlink Geometry" when the new geometry is none): links a POI
 * to a geometry item (redo: the new one, undo: the old one), keeping the project's link table in
 * step. The POI gets 0x400 in every case.
 */
class CommandPOILinkGeometry : public CommandBase {
public:
    CommandPOILinkGeometry(POIItem* poi, GeometryItem* oldGeometry, GeometryItem* newGeometry);

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isUndoable() const override { return true; }

private:
    POIItem* mPOI;              // not owned
    GeometryItem* mOldGeometry; // not owned
    GeometryItem* mNewGeometry; // not owned
};

} // namespace Tarn::Studio::IntegrationUI
