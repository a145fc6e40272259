/*
 * Maps the names found in a configuration to concrete loaders, recognizers, manipulators and
 * post-processors. Each method compares the name against its fixed set, creates the matching
 * object and hands it straight to the registry, gesture handler or screen, so the provider keeps
 * no state of its own. An unknown name returns false before anything has been created. A derived
 * provider can handle its own names and pass the others on to these versions.
 */
#include "Tarn/Scene/ApplicationConfigProvider.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Input/DragRecognizer.h"
#include "Tarn/Resource/LoaderAssimp.h"
#include "Tarn/Resource/LoaderGLTF.h"
#include "Tarn/Resource/LoaderImage.h"
#include "Tarn/Resource/LoaderKTX.h"
#include "Tarn/Resource/ResourceRegistry.h"
#include "Tarn/Input/GestureHandler.h"
#include "Tarn/Input/LongPressRecognizer.h"
#include "Tarn/Input/OrbitManipulator.h"
#include "Tarn/Scene/PostProcessor.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Input/TapRecognizer.h"
#include "Tarn/Input/TwoFingerGestureRecognizer.h"

#include <numbers>

namespace Tarn {

// The context must already have its resource registry, which is dereferenced unchecked. The list
// given with each loader holds the file extensions it is registered for.
bool ApplicationConfigProvider::makeLoader(const std::string& name, Context& context) {
    ResourceRegistry& registry = *context.getResourceRegistry();
    if (name == "Assimp") {
        registry.registerLoader<LoaderAssimp>({"obj", "dae", "fbx", "3ds", "dxf"}, context);
    } else if (name == "KTX") {
        registry.registerLoader<LoaderKTX>({"ktx"}, context);
    } else if (name == "GLTF") {
        registry.registerLoader<LoaderGLTF>({"gltf", "glb"}, context);
    } else if (name == "Image") {
        registry.registerLoader<LoaderImage>({"jpg", "jpeg", "png"}, context);
    } else {
        return false;
    }
    return true;
}

bool ApplicationConfigProvider::makeRecognizer(const std::string& name, GestureHandler& handler) {
    GestureRecognizer* recognizer = nullptr;
    if (name == "DRAG") {
        recognizer = new DragRecognizer();
    } else if (name == "TAP") {
        recognizer = new TapRecognizer(4096.0f, 0.1f, 1.0f);
    } else if (name == "LONG_PRESS") {
        recognizer = new LongPressRecognizer(64.0f, 1.0f);
    } else if (name == "TWO_FINGER_GESTURE") {
        // The second argument works out at about 0.524, which is 30 degrees in radians.
        recognizer = new TwoFingerGestureRecognizer(2, std::numbers::pi_v<float> / 6.0f);
    } else {
        return false;
    }
    // Reached only with a known name, so the handler is not given a null recognizer.
    handler.addRecognizer(recognizer);
    return true;
}

// The manipulator is built over the Filament camera the screen already has.
bool ApplicationConfigProvider::makeManipulator(const std::string& name, Screen& screen) {
    CameraManipulator* manipulator = nullptr;
    Context& context = screen.getContext();
    if (name == "OrbitManipulatorY") {
        manipulator = new OrbitManipulatorY(context, screen.getFilamentCamera());
    } else if (name == "OrbitManipulatorZ") {
        manipulator = new OrbitManipulatorZ(context, screen.getFilamentCamera());
    } else if (name == "OrbitManipulatorX") {
        manipulator = new OrbitManipulatorX(context, screen.getFilamentCamera());
    } else {
        return false;
    }
    // This replaces the screen's camera object, so a pointer taken earlier from getCamera() must
    // not be used afterwards.
    screen.setManipulator(manipulator);
    return true;
}

bool ApplicationConfigProvider::makePostProcessor(const std::string& name, Screen& screen) {
    // "Default" is the one name accepted here; an empty type, as left by a block without "type",
    // gives false.
    if (name != "Default") return false;
    auto* postProcessor = new PostProcessor(screen.getContext(), true);
    screen.setPostProcessor(postProcessor);
    // Links the post-processor back to the screen that has just received it, so that each knows
    // the other.
    postProcessor->setScreen(&screen);
    return true;
}

} // namespace Tarn
