/*
 * Turns taps in the views into changes of the current project's selection. The registered handler
 * unpacks the engine event into the picked object and the gesture's buttons, and the pick function
 * then resolves that object to an item. Depending on Shift and the layer lock, it selects,
 * toggles, empties or leaves the selection alone. Registration needs the engine context and its
 * event manager to exist already; otherwise nothing is registered.
 */
#include "Tarn/Studio/IntegrationUI/Editor/ScenePickSelection.h"

#include "Tarn/Scene/Context.h"
#include "Tarn/Scene/Event.h"
#include "Tarn/Scene/EventManager.h"
#include "Tarn/Input/Gesture.h"
#include "Tarn/Core/InputSnapshot.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Plan/Delegator.h"
#include "Tarn/Plan/Object.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Studio/IntegrationUI/Document/Item.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"
#include "Tarn/Studio/IntegrationUI/Document/Project.h"
#include "Tarn/Studio/IntegrationUI/App/GlobalContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDelegator.h"

namespace Tarn::Studio::IntegrationUI {

namespace {

void SelectOrToggle(Selection& selection, Identifiable* object, std::uint16_t buttons) {
    if ((buttons & InputSnapshot::MOD_SHIFT) != 0) selection.Toggle(object);
    else selection.Select(object);
}

// The item of the plan object under the pointer, or null.
Item* PlanItemUnderPointer(Plan::Plan& plan) {
    Plan::Delegator* delegator = plan.delegator();
    if (delegator == nullptr) return nullptr;
    Plan::Object* object = delegator->tap.pick.object;
    if (object == nullptr) object = delegator->hover.pick.object;
    return object != nullptr ? object->item : nullptr;
}

} // namespace

void OnSceneItemPicked(Base* picked, std::uint16_t buttons) {
    // Taken ahead of the early returns, so every pick fetches the refused tap, also one made with
    // another button or without a selection.
    Identifiable* refused = ItemNode::TakeRefusedTap();
    if ((buttons & InputSnapshot::BUTTON_LEFT) == 0) return;
    GlobalContext& global = GlobalContext::Instance();
    Selection* selection = global.GetSelection();
    if (selection == nullptr) return;
    if (picked == nullptr) {
        // Nothing was taken: an item the layer lock passed over says why.
        if (Item* item = refused != nullptr ? refused->asItem() : nullptr)
            NotifyPickRefused(*item, selection->currentLayer);
        selection->Reset();
        return;
    }
    if (auto* plan = dynamic_cast<Plan::Plan*>(picked)) {
        if (Item* item = PlanItemUnderPointer(*plan)) SelectOrToggle(*selection, item, buttons);
        else selection->Reset();
        return;
    }
    // A node of another kind fails the cast and ends at the null test below, which leaves the
    // selection as it is rather than emptying it.
    auto* node = dynamic_cast<ItemNode*>(picked);
    Identifiable* object = node != nullptr ? node->getItem() : nullptr;
    if (object == nullptr) return;
    if (global.IsLayerLock()) {
        // Under the lock, an object that gives no item is ignored silently. An item without a
        // layer, or in another layer, is reported, and the selection stays unchanged.
        Item* item = object->asItem();
        if (item == nullptr || item->GetLayer() == nullptr ||
            item->GetLayer() != selection->currentLayer) {
            if (item != nullptr) NotifyPickRefused(*item, selection->currentLayer);
            return;
        }
    }
    SelectOrToggle(*selection, object, buttons);
}

void OnSceneItemPickedCallback(void*, Event* event) {
    if (event == nullptr) return;
    const auto* gesture = static_cast<const Gesture*>(event->getData());
    // An event without a gesture record passes 0 as buttons, which fails the left-button test, so
    // it changes no selection.
    OnSceneItemPicked(static_cast<Base*>(event->sender), gesture != nullptr ? gesture->buttons : 0);
}

void InitializeEventListeners() {
    Context* context = GlobalContext::Instance().GetEngineContext();
    if (context == nullptr || context->getEventManager() == nullptr) return;
    context->getEventManager()->addHandler(EventHandler::create(&OnSceneItemPickedCallback), 0,
                                           nullptr, PickHandler::POSTED_TAP);
}

} // namespace Tarn::Studio::IntegrationUI
