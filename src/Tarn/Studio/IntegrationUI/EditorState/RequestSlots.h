#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <tsl/robin_map.h>

namespace Tarn::Studio::IntegrationUI {

/// The names of the editor's requests (PostRequest, TakeRequest, FindSlot). The names of the
/// flags are in GlobalFlag and the modes in InteractionMode (DocumentContext.h).
namespace GlobalRequest {
/// The main view frames the slot's object.
inline constexpr std::string_view Focus = "focus";
/// The views frame what the slot's layer, stage or project occupies (RequestZoomTo).
inline constexpr std::string_view Zoom = "zoom";
/// The Hierarchy window asks for the context menu of the slot's object.
inline constexpr std::string_view ItemContext = "item.context.request";
/// The object whose context menu is open.
inline constexpr std::string_view ItemContextTarget = "item.context.target";
/// The stage the New Layer popup adds to.
inline constexpr std::string_view PopupLayerNewStage = "popup.layer.new:stage";
} // namespace GlobalRequest

/// A named slot: a request (GlobalRequest) or an indexed engine object.
struct NamedSlot {
    std::int32_t value = 0;
    void* object = nullptr;
};

/**
 * The editor's named slots: requests one part of the editor leaves for another (a window asks
 * the main view to frame an object) and the indexed engine objects the global context
 * registers. Main thread only.
 */
class RequestSlots {
public:
    static RequestSlots& Instance();

    RequestSlots(const RequestSlots&) = delete;
    RequestSlots& operator=(const RequestSlots&) = delete;

    /// Leaves a request (or an object) in the named slot, over what it held.
    void Post(std::string_view name, void* object, std::int32_t value);
    /// The named slot, or null when nothing was ever posted under the name.
    const NamedSlot* Find(std::string_view name) const;
    /// The named slot's request, the slot emptied.
    NamedSlot Take(std::string_view name);

private:
    RequestSlots();

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    tsl::robin_map<std::string, NamedSlot, NameHash, std::equal_to<>> mSlots;
};

/// The editor's named slots' operations under their usual names (RequestSlots::Instance()).
inline void PostRequest(std::string_view name, void* object, std::int32_t value) {
    RequestSlots::Instance().Post(name, object, value);
}
inline const NamedSlot* FindSlot(std::string_view name) {
    return RequestSlots::Instance().Find(name);
}
inline NamedSlot TakeRequest(std::string_view name) { return RequestSlots::Instance().Take(name); }

} // namespace Tarn::Studio::IntegrationUI
