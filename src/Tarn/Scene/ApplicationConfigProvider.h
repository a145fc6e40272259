#pragma once

#include <string>

namespace Tarn {

class Context;
class GestureHandler;
class Screen;

/**
 * Turns the names of an application configuration into objects. Names are compared whole and
 * case-sensitive; a known name gives true, any other false with no effect. Set-up ignores the
 * results. Derive to add names (for instance resource loaders and post-processors of the
 * program's own).
 *
 * Built-in names: recognizers "DRAG", "TAP", "LONG_PRESS", "TWO_FINGER_GESTURE"; manipulators
 * "OrbitManipulatorY", "OrbitManipulatorZ", "OrbitManipulatorX".
 */
class ApplicationConfigProvider {
public:
    virtual ~ApplicationConfigProvider() = default;

    /// Registers a resource loader with the context's resource registry (once per loader
    /// class). Built-in names: "Assimp" (obj, dae, fbx, 3ds, dxf), "KTX" (ktx), "GLTF" (gltf,
    /// glb), "Image" (jpg, jpeg, png).
    virtual bool makeLoader(const std::string& name, Context& context);
    /// Appends a new recognizer to a screen's gesture handler (which owns it).
    virtual bool makeRecognizer(const std::string& name, GestureHandler& handler);
    /// Installs a new manipulator over the screen's camera component as the screen's camera
    /// and manipulator; the screen's previous camera object is deleted.
    virtual bool makeManipulator(const std::string& name, Screen& screen);
    /// Gives the screen a post-processor. The engine has none of its own: the base knows no
    /// names.
    virtual bool makePostProcessor(const std::string& name, Screen& screen);
};

} // namespace Tarn
