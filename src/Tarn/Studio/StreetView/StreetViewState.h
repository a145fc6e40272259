#pragma once

#include "Tarn/Core/Frustum.h"
#include "Tarn/Studio/StreetView/StreetView.h"
#include "Tarn/Studio/StreetView/StreetViewReader.h"

#include <memory>
#include <vector>

namespace Tarn {
class DrawList;
}

namespace Tarn::Studio {

/// What the pointer names in a frame: the object, the flag bit it sets on it, whether it hit.
struct StreetView::PickRecord {
    Object* object = nullptr;
    std::uint32_t mask = 0;
    bool hit = false;

    /// Clears the mask bit on the object and forgets it.
    void clear();
};

/// One screen the viewer draws into this frame.
struct StreetView::DrawPass {
    DrawList* list = nullptr;
    Screen* screen = nullptr;
    Frustum frustum;
    float displayScale = 1.0f;
};

/// Everything the viewer discards on close.
struct StreetView::State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    /// The marker style a new state starts with.
    static DrawListStyle DefaultStyle();

    std::vector<Object*> visibleObjects;
    std::vector<DrawPass> screenPasses;
    std::vector<Object*> selectedObjects;
    std::vector<Offscreen*> selectedViews;
    PickRecord hoverRecord{nullptr, kHovered, false};
    PickRecord tapRecord{nullptr, kTapped, false};
    DrawListStyle style;
    std::unique_ptr<Reader> reader;
    bool openResult = false;
    std::vector<Object*> textureCache;
    std::size_t textureCapacity = 8;
    std::vector<Offscreen*> viewPool; // owned
    std::size_t viewsUsed = 0;
    double nearPlane = 0.01;
    double farPlane = 100.0;
    // Pending copies of a pick, kept until the next frame commits or rolls it back.
    std::vector<Object*> previousSelection;
    PickRecord hoverCopy{nullptr, kHovered, false};
    PickRecord tapCopy{nullptr, kTapped, false};
    bool selectionPending = false;
    bool hoverPending = false;
    bool tapPending = false;
    int activeGroup = -1;
};

} // namespace Tarn::Studio
