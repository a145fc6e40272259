#pragma once

#include <cstdint>

#include "Tarn/Studio/IntegrationUI/Document/ItemReference.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;

/**
 * How the AR application treats an object: when it is shown ("visibility": 0 around, 1 during
 * navigation, 2 always), the distances at which it is rendered and reacts, and the shape whose
 * area is its custom trigger range. Embedded in the AR items and the AR appendix of models;
 * the owner writes and reads its keys in its own JSON object.
 */
struct ObjectConfigAR {
    /// Bits of `sharedMask`, the shared record of a multiple-selection editor.
    enum SharedBit : std::uint32_t {
        kSharedVisibility = 0x1,
        kSharedRenderingRange = 0x2,
        kSharedActionRange = 0x4,
    };

    std::int32_t visibility = 0;
    float renderingRange = 20.0f;
    float actionRange = 3.0f;
    /// A geometry item; unset when none.
    ItemReference customRange;
    /// Which fields hold the value given to every edited object (multiple selection only).
    std::uint32_t sharedMask = 0;
};

/// The object configuration that belongs to the object (an AR item's own), or null.
ObjectConfigAR* GetObjectConfig(Identifiable* object);

/// Registers the project-file writer and reader of ObjectConfigAR (once).
void RegisterObjectConfigAR();

} // namespace Tarn::Studio::IntegrationUI
