#pragma once

#include <functional>
#include <string>
#include <typeindex>

#include "Tarn/Studio/IntegrationUI/Document/TypeBase.h"

namespace Tarn::Studio::IntegrationUI {

class Identifiable;
class Statable;

/// The candidate test of the object combos (as the property widgets declare it).
using ObjectFilter =
        std::function<bool(const Identifiable* current, const Identifiable* candidate)>;

/// The object when its class is exactly T, else null.
template <class T> T* ExactlyAs(TypeBase* object) {
    return object != nullptr && object->typeInfo() == typeid(T) ? static_cast<T*>(object) : nullptr;
}

/// The label of an AR inspector row: the localized text, "###", then the key.
std::string KeyedLabel(const char* text, const char* key);

/**
 * The candidates of a custom-range combo of the owner: geometry items of the owner's stage on a
 * semantic-area layer whose plan shape contains the owner's position. Nothing passes for an
 * owner without a position or stage.
 */
ObjectFilter CustomRangeFilter(const Statable* owner);

/**
 * A configuration row: an edit button (opening the kind's editor window) in front of a combo
 * over the current project's objects of the kind. With a none text the combo offers it first
 * (a pick of it answers null). True in the frame a choice was made; *picked is the choice.
 */
bool ConfigurationRow(std::type_index kind, const char* text, const char* key,
                      Identifiable* current, Identifiable** picked, const char* noneText);

} // namespace Tarn::Studio::IntegrationUI
