#pragma once

namespace Tarn::Studio {

/// Base of the editor's drawable panels: `render` draws the panel's content into the current
/// ImGui window, once per frame.
class Component {
public:
    virtual ~Component() = default;
    virtual void render() = 0;
};

} // namespace Tarn::Studio
