#include "Tarn/Studio/IntegrationUI/ConfirmBoxDelegatorImportOptions.h"
#include "Tarn/Studio/IntegrationUI/ConfirmBoxDelegatorTranslation.h"
#include "Tarn/Studio/IntegrationUI/PopupApplyCRS.h"

#include "Tarn/Studio/ImGuiEx.h"
#include "Tarn/Studio/Localize.h"

#include <cfloat>
#include <utility>

// The small option dialogs: a title, an icon and a callback given by the opener, which is called
// with the dialog and the result whatever the result is.

namespace Tarn::Studio::IntegrationUI {

ConfirmBoxDelegatorTranslation::ConfirmBoxDelegatorTranslation(std::string title, std::string icon, Callback callback)
    : mTitle(std::move(title)), mIcon(std::move(icon)), mCallback(std::move(callback)) {}

void ConfirmBoxDelegatorTranslation::onRender() {
    ImGui::PushItemWidth(-FLT_MIN);
    ImGui::Text("%s", Localize("Translation"));
    ImGuiEx::DragDouble3("###input.translation", translation, 0.1f, 0.0f, 0.0f, "%.3f");
    ImGui::PopItemWidth();
}

void ConfirmBoxDelegatorTranslation::onClose(int result) {
    if (mCallback) mCallback(*this, result);
}

ConfirmBoxDelegatorImportOptions::ConfirmBoxDelegatorImportOptions(std::string title, std::string icon,
                                                                   Callback callback)
    : mTitle(std::move(title)), mIcon(std::move(icon)), mCallback(std::move(callback)) {}

void ConfirmBoxDelegatorImportOptions::onRender() {
    ImGui::RadioButton(Localize("APPEND"), &mode, Append);
    ImGui::RadioButton(Localize("UPSERT"), &mode, Upsert);
}

void ConfirmBoxDelegatorImportOptions::onClose(int result) {
    if (mCallback) mCallback(*this, result);
}

PopupApplyCRS::PopupApplyCRS(std::string title, std::string icon, Callback callback)
    : mTitle(std::move(title)), mIcon(std::move(icon)), mCallback(std::move(callback)) {}

void PopupApplyCRS::onRender() {
    if (ImGui::RadioButton(Localize("CONVERT the existing coordinates to match new CRS"), convert)) convert = true;
    if (ImGui::RadioButton(Localize("KEEP the positions of the existing coordinates"), !convert)) convert = false;
}

void PopupApplyCRS::onClose(int result) {
    if (mCallback) mCallback(*this, result);
}

} // namespace Tarn::Studio::IntegrationUI
