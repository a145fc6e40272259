/*
 * Drives a plan node with scripted pointer input, without a window. The constructor wires the plan
 * to its helpers and to the current document, and the destructor undoes this. Each event goes
 * through send, which turns a ground point into a screen pick, asks the plan for a hit and only
 * then delivers the event. The click and drag helpers alternate send with frame, so the plan draws
 * and pending commands are flushed between events. Whether the plan took a drag's beginning is
 * remembered from one send to the next.
 */
#include "PlanTestSession.h"

#include <algorithm>

#include "Plan/PlanTestView.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Pick/PickHandler.h"
#include "Tarn/Plan/Plan.h"
#include "Tarn/Scene/Screen.h"
#include "Tarn/Studio/Command/CommandHistory.h"
#include "Tarn/Studio/IntegrationUI/Document/DocumentContext.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanDelegator.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanRenderer.h"
#include "Tarn/Studio/IntegrationUI/Plan/PlanStateHandler.h"

namespace Tarn::Studio::IntegrationUI::Testing {

using filament::math::double3;

PlanTestSession::PlanTestSession() {
    Context& context = EngineContext();
    screen = PlanTest::NewTopScreen(context);
    plan = Plan::Plan::create(context);
    DocumentContext& document = DocumentContext::Instance();
    // The raw pointer is kept before the move because the unique_ptr is empty afterwards; the plan
    // owns the object from then on. The lambda reads the session's settings at each call, so a
    // test can change them after construction.
    auto d = std::make_unique<PlanDelegator>(*plan, document, [this] { return settings; });
    delegator = d.get();
    plan->setDelegator(std::move(d));
    plan->setRenderer(std::make_unique<PlanRenderer>(*plan, document));
    auto k = std::make_unique<PlanStateHandler>(*plan, document);
    keys = k.get();
    // Points at the session's own snapshot, so a later hold() is visible here without another
    // call.
    keys->input = &input;
    plan->setStateHandler(std::move(k));
    plan->registerScreen(screen);

    shapes = AddLayer(s1, "Shapes");
    Layer::ApplyLayerType(shapes, kLayerShape);
    symbols = AddLayer(s1, "Symbols");
    Layer::ApplyLayerType(symbols, kLayerSymbol);
    route = AddLayer(s1, "Route");
    Layer::ApplyLayerType(route, kLayerRoute);
    // Adds the stage only when the project does not list it yet, so it never appears twice.
    if (std::find(project->stages.begin(), project->stages.end(), s1) == project->stages.end()) {
        project->stages.push_back(s1);
    }
    document.SetCurrentProject(project);
    useLayer(shapes);
    document.SetFlag(GlobalFlag::LayerLock, false);
    document.SetFlag(GlobalFlag::StageLock, false);
    document.SetFlag(GlobalFlag::ShapeAsLines, false);
    setMode(0);
    frame();
}

PlanTestSession::~PlanTestSession() {
    // Pending commands are flushed while the project is still current and the plan still exists.
    Manager().Flush();
    setMode(0);
    DocumentContext::Instance().SetCurrentProject(nullptr);
    plan->destroy();
    screen->destroy();
}

void PlanTestSession::useLayer(Layer* layer) {
    project->selection.currentStage = s1;
    project->selection.currentLayer = layer;
}

void PlanTestSession::setMode(int mode) { DocumentContext::Instance().SetCurrentMode(mode); }

void PlanTestSession::hold(std::uint16_t modifiers) { input.buttons = modifiers; }

bool PlanTestSession::send(std::uint32_t code, const double3& ground) {
    PickResult pick;
    // Ground (2, 0, 3) becomes pixel (120, 20); the height y plays no part.
    pick.fromScreen(*screen, 100.0 + 10.0 * ground.x, 50.0 - 10.0 * ground.z);
    PickContext context;
    context.result = &pick;
    // The pick handler tests hover events with its hover code.
    context.eventCode = (code & PickHandler::CODE_HOVER) != 0 ? PickHandler::CODE_HOVER : code;
    float distance = 0.0f;
    const bool hit = plan->hitTest(&context, nullptr, &distance);
    // As the pick handler does: the rest of a drag goes to the node that took its beginning,
    // whatever its hit test says now.
    const bool continuation = (code & 0xF00u) != 0;
    // Decided anew by each beginning. After a beginning that missed, a later move that also misses
    // is dropped, while one that hits is still delivered.
    if (code & InteractableNode::EVENT_DRAG_BEGAN) dragTaken = hit;
    if (!hit && !(continuation && dragTaken)) return false;
    plan->onPickEvent(code, &pick);
    if (code & (InteractableNode::EVENT_DRAG_ENDED | InteractableNode::EVENT_DRAG_CANCELLED))
        dragTaken = false;
    return true;
}

void PlanTestSession::frame() {
    plan->draw();
    plan->reset();
    Manager().Flush();
}

void PlanTestSession::click(const double3& ground) {
    // As the view reports an ordinary click: the pointer arrives, the press begins a drag and
    // the release ends it; a moment later the tap recognizer reports the same press as a tap.
    send(InteractableNode::EVENT_HOVER_MOVED, ground);
    frame();
    send(InteractableNode::EVENT_DRAG_BEGAN, ground);
    frame();
    send(InteractableNode::EVENT_DRAG_ENDED, ground);
    frame();
    send(InteractableNode::EVENT_TAP, ground);
    frame();
}

void PlanTestSession::dragFrom(const double3& from, const double3& to,
                               const std::function<void()>& atRelease) {
    send(InteractableNode::EVENT_HOVER_MOVED, from);
    frame();
    send(InteractableNode::EVENT_DRAG_BEGAN, from);
    frame();
    // These are fractions of the whole way, not steps: from x = 0 to x = 8 the moves land on 2, 4
    // and 8. The last one reaches the target before the release.
    for (double t : {0.25, 0.5, 1.0}) {
        send(InteractableNode::EVENT_DRAG_MOVED, from + (to - from) * t);
        frame();
    }
    if (atRelease) atRelease();
    send(InteractableNode::EVENT_DRAG_ENDED, to);
    frame();
}

std::string CurrentEntryName() {
    // With no current entry the result is an empty string, so callers can compare it without a
    // null check.
    const CommandHistory::Entry* entry = Manager().History().Current();
    return entry != nullptr ? entry->command->name() : std::string();
}

} // namespace Tarn::Studio::IntegrationUI::Testing
