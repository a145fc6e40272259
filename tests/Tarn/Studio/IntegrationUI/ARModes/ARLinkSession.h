#pragma once

// A plan session with AR content in link mode: the link handler with the AR visitor.

#include <algorithm>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "Studio/IntegrationUI/ARModes/ARContentSession.h"
#include "Tarn/Pick/PickContext.h"
#include "Tarn/Studio/IntegrationUI/ARModes/LinkInteractionVisitorAR.h"
#include "Tarn/Studio/IntegrationUI/Document/ItemNode.h"

namespace Tarn::Studio::IntegrationUI::Testing {

/// The AR content with the link mode's AR visitor beside the joint one (unless the test leaves
/// it to the modes' set-up).
struct ARLinkSession : ARContentSession {
    explicit ARLinkSession(bool withARVisitor = true) {
        if (withARVisitor)
            handler->addVisitor(std::make_unique<LinkInteractionVisitorAR>(*handler));
    }
    bool offered(Item* item) {
        handler->resetLinks();
        handler->refresh(at({0.0, 0.0, 0.0}));
        auto* visitor = static_cast<LinkInteractionVisitorAR*>(
                handler->visitors.at(typeid(LinkInteractionVisitorAR)).get());
        const auto& list = visitor->candidates;
        const bool listed = std::find(list.begin(), list.end(), item) != list.end();
        EXPECT_EQ(listed, handler->candidates.contains(item)) << item->GetName();
        return listed;
    }
};


// The pick test the pick handler runs on an item's node.
inline bool NodeHit(ARLinkSession& s, Item* item, const filament::math::double3& ground,
                    std::uint32_t code) {
    PickResult pick = s.at(ground);
    PickContext context;
    context.result = &pick;
    context.eventCode = code;
    float distance = -1.0f;
    ItemNode* node = item->node();
    return node != nullptr && node->hitTest(&context, nullptr, &distance) && distance >= 0.0f;
}

} // namespace Tarn::Studio::IntegrationUI::Testing
