#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>

namespace Tarn::Studio {

/**
 * The base of every modal dialog ("confirm box"). A box is registered under the id of its class
 * (at most one box per class), drawn modally once per frame by RenderConfirmBoxes while open,
 * and closed when its button resolution gives a result of 1 (Cancel), 2 (Confirm) or 3; then
 * onClose and the close callback run once, and without KeepAfterClose the box is deleted.
 */
class ConfirmBoxDelegatorBase {
public:
    enum Flags : std::uint32_t {
        KeepAfterClose = 1u << 0, ///< stays registered after closing
        NoCancelButton = 1u << 1,
        NoButtons = 1u << 4,
        OpenRequested = 1u << 31, ///< opened at the next RenderConfirmBoxes
    };

    virtual ~ConfirmBoxDelegatorBase() = default;

    /// The body, drawn inside the modal window.
    virtual void onRender() = 0;
    /// Once, with the result that closed the box.
    virtual void onClose(int result) {}
    /// Whether "Confirm" can be pressed.
    virtual bool isConfirmEnabled() { return true; }
    /// Draws the buttons and sets the result when one is pressed: Cancel 1, Confirm 2 (none
    /// with NoButtons, no Cancel with NoCancelButton). Leaves it at 0 otherwise.
    virtual void resolveButtons(int& result);
    /// The title text of the box.
    virtual const char* title() = 0;
    /// The icon-font glyph before the title (0: none).
    virtual unsigned icon() { return 0; }

    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    float width = 320.0f;
    std::function<void(int)> closeCallback;
};

namespace ConfirmBoxes {
/// The registered box of a class id, or null.
ConfirmBoxDelegatorBase* Find(std::uint32_t id);
/// Registers a box (owned from now on) under its id.
ConfirmBoxDelegatorBase* Register(std::unique_ptr<ConfirmBoxDelegatorBase> box);
/// How many boxes are registered.
std::size_t Count();
/// Removes every box without closing it.
void Clear();
} // namespace ConfirmBoxes

/// The 32-bit id of a dialog class.
template <typename T> std::uint32_t ConfirmBoxId() {
    auto hash = static_cast<std::uint64_t>(typeid(T).hash_code());
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

/**
 * Opens the dialog of class T: when none is registered, constructs one with the arguments,
 * the given flags plus OpenRequested and the close callback, and registers it; otherwise only
 * sets the open request of the registered one (the arguments and callback are dropped).
 */
template <typename T, typename... Args>
T* OpenConfirmBox(std::uint32_t flags, std::function<void(int)> onClose, Args&&... args) {
    std::uint32_t id = ConfirmBoxId<T>();
    if (ConfirmBoxDelegatorBase* box = ConfirmBoxes::Find(id)) {
        box->flags |= ConfirmBoxDelegatorBase::OpenRequested;
        return static_cast<T*>(box);
    }
    auto box = std::make_unique<T>(std::forward<Args>(args)...);
    box->id = id;
    box->flags = flags | ConfirmBoxDelegatorBase::OpenRequested;
    box->closeCallback = std::move(onClose);
    return static_cast<T*>(ConfirmBoxes::Register(std::move(box)));
}

/// Draws the open boxes modally; once per frame, inside the ImGui frame.
void RenderConfirmBoxes();

} // namespace Tarn::Studio
