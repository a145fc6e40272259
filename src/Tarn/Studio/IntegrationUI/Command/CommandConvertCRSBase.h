#pragma once

#include <memory>

#include <math/vec3.h>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Coord {
struct CRS;
class Transformer;
} // namespace Tarn::Coord

namespace Tarn::Studio::IntegrationUI {

/**
 * Base of the "Convert Coordinate Reference System" commands: the source and target systems
 * (catalog entries, not owned) with their origins, and the transformer between them that the
 * command owns when both systems are known. Redo converts from the source to the target, undo
 * back; the subclass walks what it converts.
 *
 * Item axes are x east, y up, z south: with a transformer the plan point (x, -z) is converted;
 * without one x and z move by the origin difference. Heights move by the origins' height
 * difference only when the subclass asks for it.
 */
class CommandConvertCRSBase : public CommandBase {
public:
    ~CommandConvertCRSBase() override;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override { return Execute(false); }
    bool undo() override { return Execute(true); }
    bool isUndoable() const override { return true; }

    const Coord::Transformer* GetTransformer() const { return mTransformer.get(); }

protected:
    CommandConvertCRSBase(const Coord::CRS* source, const Coord::CRS* target,
                          const filament::math::double3& sourceOrigin,
                          const filament::math::double3& targetOrigin);

    /// Converts (back to the source when `inverse`); false when nothing could be done.
    virtual bool Execute(bool inverse) = 0;
    /// Converts one point (back to the source when `inverse`); a point the transformer cannot
    /// convert stays where it is (the transformer logs it).
    void ConvertPoint(filament::math::double3& point, bool inverse, bool shiftHeight) const;

    std::unique_ptr<Coord::Transformer> mTransformer; // null unless both systems are known
    const Coord::CRS* mSourceCrs;                     // catalog entries, not owned
    const Coord::CRS* mTargetCrs;
    filament::math::double3 mSourceOrigin;
    filament::math::double3 mTargetOrigin;
};

} // namespace Tarn::Studio::IntegrationUI
