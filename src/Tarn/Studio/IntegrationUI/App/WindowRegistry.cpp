/*
 * Creates window records and keeps them in a set that remembers insertion order. A record takes
 * over the screen held at that moment, so SetScreen has to come before Register.
 */
#include "Tarn/Studio/IntegrationUI/App/WindowRegistry.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace Tarn::Studio::IntegrationUI {

void WindowRecord::setDrawCallback(DrawCallback&& callback, void* data) {
    draw = std::move(callback);
    // A moved-from std::function is left in an unspecified state; the reset is what makes it
    // empty.
    callback = nullptr;
    userData = data;
}

WindowRegistry& WindowRegistry::Instance() {
    // Records live until the process ends, like the windows that hold on to them.
    static WindowRegistry* instance = new WindowRegistry();
    return *instance;
}

WindowRegistry::Records::const_iterator WindowRegistry::Register(WindowRecord::DrawCallback draw,
                                                                 const std::string& name,
                                                                 WindowRecord::Callback first,
                                                                 WindowRecord::Callback second) {
    auto* record = new WindowRecord();
    record->first = std::move(first);
    record->second = std::move(second);
    record->name = name;
    // ImGui restarts the hash at "###", so the label before it may change without changing the id.
    record->id = ImHashStr(record->name.c_str(), 0, 0);
    record->screen = mScreen;
    record->setDrawCallback(std::move(draw), nullptr);
    return mRecords.insert(record).first;
}

} // namespace Tarn::Studio::IntegrationUI
