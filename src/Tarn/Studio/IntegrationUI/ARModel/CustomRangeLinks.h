#pragma once

#include <typeindex>

#include "Tarn/Studio/IntegrationUI/Document/ObjectReference.h"

namespace Tarn::Studio::IntegrationUI {

class GeometryItem;
class Layer;
class Statable;

/// The custom-range reference an object of a kind has (the object is of that exact kind).
using CustomRangeLinkSource = ObjectReference<GeometryItem>* (*)(Statable* object);
/// Lets a kind of another library answer GetCustomRangeLink (the first registration wins).
void RegisterCustomRangeLinkSource(std::type_index kind, CustomRangeLinkSource source);

/**
 * The custom-range reference that belongs to an object, or null: for an identified object its
 * AppendixARCustomRange's reference when it has one, else its object configuration's; for a
 * kind that registered a source (a tour) what the source answers.
 */
ObjectReference<GeometryItem>* GetCustomRangeLink(Statable* object);

/**
 * "As Custom Range of..": makes the geometry the custom range of every item of the layer (a
 * layer of the geometry's stage) whose position lies inside the geometry's plan shape, as one
 * undoable "Custom Range - Assign" entry.
 */
void AssignCustomRangeToLayer(GeometryItem* geometry, Layer* layer);

/**
 * "Link Custom Range Automatically..": gives every selected object that has a position and a
 * custom-range reference the shape of the layer that contains it and whose centre is nearest
 * (the earlier shape on a tie); an object inside no shape loses its range. One undoable
 * "Custom Range - Link Automatically" entry, so ranges lost that way can be had back.
 */
void LinkCustomRangesAutomatically(Layer* layer);

} // namespace Tarn::Studio::IntegrationUI
