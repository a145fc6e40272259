/*
 * Draws a full-display image with a material of its own through ImGui's background draw list.
 * GetLandingBackground creates the one shared state and loads the material, DrawLandingBackground
 * uses it each frame, and ReleaseLandingBackground has to run while the engine still exists,
 * because the engine destroys the instance.
 */
#include "Tarn/Studio/IntegrationUI/Editor/LandingBackground.h"

#include "Embedded/MaterialLandingBackground.h"
#include "Tarn/Scene/Context.h"
#include "Tarn/Core/Logger.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/UI/InstanceUI.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <imgui.h>

#include <memory>

namespace Tarn::Studio::IntegrationUI {

bool LoadLandingBackgroundMaterial(LandingBackgroundState& state, Context& context) {
    state.context = &context;
    filament::Material* material = context.findMaterial(kLandingMaterialName);
    if (material == nullptr) {
        const auto package = Embedded::MaterialLandingBackground();
        material = filament::Material::Builder()
                           .package(package.data(), package.size())
                           .build(*context.getEngine());
        if (material == nullptr) {
            Logger::Instance().Log(
                    LogLevel::Warning,
                    "LoadLandingBackgroundMaterial() -> the landing material cannot be built");
            // The state now has its context but no instance, which DrawLandingBackground answers
            // by drawing nothing.
            return false;
        }
        context.getMaterials().emplace(kLandingMaterialName, material);
    }
    state.background = material->createInstance();
    return state.background != nullptr;
}

namespace {
std::unique_ptr<LandingBackgroundState>& Slot() {
    static std::unique_ptr<LandingBackgroundState> state;
    return state;
}
} // namespace

LandingBackgroundState& GetLandingBackground() {
    std::unique_ptr<LandingBackgroundState>& state = Slot();
    // The load is tried here only when the state is created. If there is no engine at that moment
    // or the build fails, the state stays without an instance until a release resets it.
    if (!state) {
        state = std::make_unique<LandingBackgroundState>();
        if (Context* context = GlobalContext::Instance().GetEngineContext();
            context != nullptr && context->getEngine() != nullptr) {
            LoadLandingBackgroundMaterial(*state, *context);
        }
    }
    return *state;
}

void DrawLandingBackground(const LandingBackgroundState& state) {
    if (state.background == nullptr || ImGui::GetCurrentContext() == nullptr) return;
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    // ImGui keeps draw commands in order, so the image falls between the command that carries the
    // instance and the one that carries null.
    list->AddCallback(reinterpret_cast<ImDrawCallback>(UI::InstanceUI::CALLBACK_MATERIAL),
                      state.background);
    list->PushClipRect(ImVec2(0, 0), size);
    list->AddImage(nullptr, ImVec2(0, 0), size, ImVec2(0, 0), ImVec2(1, 1));
    list->PopClipRect();
    list->AddCallback(reinterpret_cast<ImDrawCallback>(UI::InstanceUI::CALLBACK_MATERIAL), nullptr);
}

void ReleaseLandingBackground() {
    std::unique_ptr<LandingBackgroundState>& state = Slot();
    // Only the instance is destroyed; the material stays in the context's cache. The reset below
    // ends the life of any reference GetLandingBackground returned earlier.
    if (state && state->background != nullptr && state->context != nullptr &&
        state->context->getEngine() != nullptr) {
        state->context->getEngine()->destroy(state->background);
    }
    state.reset();
}

} // namespace Tarn::Studio::IntegrationUI
