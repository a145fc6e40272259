#pragma once

#include "Tarn/Core/TRS.h"

#include <cstdint>
#include <vector>

namespace Tarn::Studio::IntegrationUI {

class Item;
class Project;

/**
 * The "Transform" section of the multi-selection inspectors: nine fields (translation, rotation
 * in degrees and scaling, each X, Y and Z) that edit every selected item at once.
 *
 * A field shows "*" until a value is committed into it (typed, then Enter or leaving the field);
 * that value then goes to every item while each item keeps its own other components, as one
 * undoable batch of "Item - Transform" commands, and the field shows it ("%.6f") until the
 * selection changes. Selected objects that are not items take no part.
 *
 * Main thread only, inside an ImGui frame for `render`.
 */
class TransformEditor {
public:
    struct Entry {
        Item* object = nullptr; // not owned
        Tarn::Impl::TRS before;
        Tarn::Impl::TRS after;
    };

    /// The bits of `sameMask`: translation X, Y, Z, rotation X, Y, Z, scale X, Y, Z.
    static constexpr int kFieldCount = 9;

    /// Takes the entries again from the current project's selection when the project or its
    /// selection hash changed since the last time, or when forced.
    void refresh(bool force);
    /// Draws the fields and applies a committed one; true in the frame of a commit.
    bool render();

    Tarn::Impl::TRS shared;
    std::uint32_t sameMask = 0;
    Project* project = nullptr; // not owned
    std::uint32_t selectionHash = 0;
    std::vector<Entry> entries;

private:
    /// Writes the fields of the mask into every entry as one batch.
    void commit();
    double& sharedValue(int field);
};

} // namespace Tarn::Studio::IntegrationUI
