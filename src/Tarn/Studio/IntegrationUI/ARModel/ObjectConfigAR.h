#pragma once

#include <cstdint>
#include <typeindex>

#include "Tarn/Studio/IntegrationUI/Document/ObjectReference.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Deserializer.h"
#include "Tarn/Studio/IntegrationUI/ProjectFile/Serializer.h"

namespace Tarn::Studio::IntegrationUI {

class GeometryItem;
class Statable;

/**
 * The behaviour block of an AR object, embedded in model appendices and in the AR items: when
 * the navigation app shows it, how far its action reaches, and the shape (a geometry item) that
 * is its custom trigger range. Not a document object; its keys are written into the owner's
 * object ("renderingRange", "actionRange", "visibility", "customRange").
 */
struct ObjectConfigAR {
    enum Visibility : std::int32_t { kAround = 0, kNavigation = 1, kAlways = 2 };
    /// Bits of `sharedMask`.
    enum SharedBit : std::uint32_t {
        kSharedVisibility = 0x1,
        kSharedRenderingRange = 0x2,
        kSharedActionRange = 0x4,
    };

    std::int32_t visibility = kAround;
    float renderingRange = 20.0f; // metres
    float actionRange = 3.0f;     // metres
    ObjectReference<GeometryItem> customRange;
    /// Which fields hold the value given to every edited object (the shared record of a
    /// multiple-selection editor); not stored.
    std::uint32_t sharedMask = 0;
};

/// The record a kind gives for one of its objects (the object is of that exact kind).
using ObjectConfigSource = ObjectConfigAR* (*)(Statable* object);
/// Lets a kind of another library answer GetObjectConfig (the first registration wins).
void RegisterObjectConfigSource(std::type_index kind, ObjectConfigSource source);
/**
 * The record that belongs to an object, or null: for a model item the record of its
 * AppendixARModel (null without one), for that appendix its own, for a kind that registered a
 * source (the AR items) what the source answers.
 */
ObjectConfigAR* GetObjectConfig(Statable* object);

} // namespace Tarn::Studio::IntegrationUI

// Its writer and reader, registered like a kind's: ProjectFileWriter<ObjectConfigAR>{}.Write(
// record, ownerValue) adds the four keys to the owner's object; the reader reads those present.
TARN_DECLARE_SERIALIZER(::Tarn::Studio::IntegrationUI::ObjectConfigAR, 0)
TARN_DECLARE_DESERIALIZER(::Tarn::Studio::IntegrationUI::ObjectConfigAR, 0)
