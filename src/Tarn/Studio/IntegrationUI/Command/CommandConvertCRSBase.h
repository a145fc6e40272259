#pragma once

#include <memory>

#include <math/vec3.h>

#include "Tarn/Studio/Command/CommandBase.h"

namespace Tarn::Coord {
struct CRS;
class Transformer;
} // namespace Tarn::Coord

namespace Tarn::Studio::IntegrationUI {

class Item;

/**
 * Base of the "Convert Coordinate Reference System" commands: the source and target systems
 * (catalog entries, not owned) with their origins, and the transformer between them that the
 * command owns when both systems are known. Redo converts from the source to the target, undo
 * back; the subclass walks what it converts.
 *
 * Origins are given as the project keeps them: in each system's own coordinates, (east, north,
 * height) or, for a local east-north-up system, (longitude, latitude, height). Item axes are
 * x east, y up, z south: with a transformer the plan point (x, -z) is converted; without one x
 * and z move by the origins' east and north difference. Heights move by the origins' height
 * difference only when the subclass asks for it.
 *
 * A conversion there and back through PROJ does not give the same numbers again: the forward
 * conversion remembers every coordinate it changes, and the way back puts them back as they
 * were (an item it did not see is converted back instead).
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
    /// Starts a pass over the items: a forward pass forgets what the last one remembered.
    void BeginPass(bool inverse);
    /// Converts every coordinate of the item forward, remembering them, or puts back what the
    /// forward pass remembered of it.
    void ConvertItem(Item& item, bool inverse, bool shiftHeight);

    std::unique_ptr<Coord::Transformer> mTransformer; // null unless both systems are known
    const Coord::CRS* mSourceCrs;                     // catalog entries, not owned
    const Coord::CRS* mTargetCrs;
    filament::math::double3 mSourceOrigin;
    filament::math::double3 mTargetOrigin;

private:
    struct Remembered;
    std::unique_ptr<Remembered> mRemembered; // the coordinates before the last forward pass
};

} // namespace Tarn::Studio::IntegrationUI
